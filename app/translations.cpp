#include "app/translations.h"

#include <QCoreApplication>
#include <QLocale>

Translations::~Translations()
{
    // Without an application object there is no list to leave.
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::removeTranslator(&m_application);
    QCoreApplication::removeTranslator(&m_toolkit);
}

QString Translations::languageForSystemLocale(const QString& localeName)
{
    if (localeName == QLatin1String("ru_RU") || localeName == QLatin1String("uk_UA"))
        return QStringLiteral("ru");
    return QStringLiteral("en");
}

QString Translations::languageForLocale(const QString& locale)
{
    return locale == QLatin1String("ru_RU") ? QStringLiteral("ru") : QStringLiteral("en");
}

void Translations::install(const QString& language)
{
    // The toolkit keeps every installed translator in a list and asks each
    // one per lookup; installing the same object again would add it twice.
    QCoreApplication::removeTranslator(&m_application);
    QCoreApplication::removeTranslator(&m_toolkit);
    // Numbers typed into the tables are read in the interface language.
    QLocale::setDefault(QLocale(language));
    m_toolkit.load(QStringLiteral(":/new/translations/qtbase_") + language + QStringLiteral(".qm"));
    QCoreApplication::installTranslator(&m_toolkit);
    m_application.load(QStringLiteral(":/new/translations/Marlwick_") + language
                       + QStringLiteral(".qm"));
    QCoreApplication::installTranslator(&m_application);
}

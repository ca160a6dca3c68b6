#pragma once

#include <QString>
#include <QTranslator>

// The two translators of the program, the toolkit's and the editor's own,
// loaded from the compiled-in catalogues ":/new/translations/qtbase_<lang>.qm"
// (the toolkit's dialogs, buttons and command-line messages) and
// ":/new/translations/Marlwick_<lang>.qm". Installing them makes the toolkit
// send every widget a language-change event, so the interface switches
// language at run time.
class Translations
{
public:
    Translations() = default;
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    // "ru" for Russian in Russia and Ukrainian in Ukraine, else "en".
    static QString languageForSystemLocale(const QString& localeName);
    // "ru" for the menu's "ru_RU", else "en".
    static QString languageForLocale(const QString& locale);

    // Loads both catalogues of language and installs them in place of the
    // ones installed before (never a second time beside them); a catalogue
    // that fails to load leaves the Russian source texts in place.
    void install(const QString& language);

    const QTranslator& toolkitTranslator() const { return m_toolkit; }
    const QTranslator& applicationTranslator() const { return m_application; }

private:
    QTranslator m_toolkit;
    QTranslator m_application;
};

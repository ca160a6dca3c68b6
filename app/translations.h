#pragma once

#include <QString>
#include <QTranslator>

// The two translators of the program, the toolkit's and the editor's own,
// loaded from the compiled-in catalogues ":/new/translations/qt_<lang>.qm"
// and ":/new/translations/Marlwick_<lang>.qm". Installing them again makes
// the toolkit send every widget a language-change event, so the interface
// switches language at run time.
class Translations
{
public:
    // "ru" for Russian in Russia and Ukrainian in Ukraine, else "en".
    static QString languageForSystemLocale(const QString& localeName);
    // "ru" for the menu's "ru_RU", else "en".
    static QString languageForLocale(const QString& locale);

    // Loads and installs both catalogues of language; a catalogue that fails
    // to load leaves the Russian source texts in place.
    void install(const QString& language);

private:
    QTranslator m_toolkit;
    QTranslator m_application;
};

#pragma once

#include <QLocale>

// Pins the default locale for one test and restores the previous one afterwards.
class LocaleGuard {
  public:
    explicit LocaleGuard(const QLocale& locale) : saved_(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleGuard() { QLocale::setDefault(saved_); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

    static QLocale DecimalComma() { return QLocale(QLocale::Russian, QLocale::Russia); }
    static QLocale DecimalPoint() { return QLocale(QLocale::English, QLocale::UnitedStates); }

  private:
    QLocale saved_;
};

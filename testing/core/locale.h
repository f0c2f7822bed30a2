// Test support: runs a test program under a German locale, whose decimal separator is a comma,
// as a user's session would set it. The suite makes the locale itself (the make_german_locale
// test: localedef into VORTEXA_LOCALE_DIR); a static UseGermanLocale() in the test file sets
// LC_ALL and LOCPATH before main, so before Qt or any thread starts, and says why the locale
// did not take. Such a test must fail then, never pass in whatever locale it got.
#pragma once

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vortexa::testing {

inline constexpr const char* kGermanLocale = "de_DE.UTF-8";

// Empty when the process now runs under the German locale (taken from the environment, as Qt's
// application will take it again); otherwise what went wrong.
inline std::string UseGermanLocale() {
    setenv("LOCPATH", VORTEXA_LOCALE_DIR, 1);
    setenv("LC_ALL", kGermanLocale, 1);
    if (std::setlocale(LC_ALL, "") == nullptr) {
        return std::string("the locale ") + kGermanLocale + " could not be set from " +
               VORTEXA_LOCALE_DIR + "; ctest makes it (make_german_locale), or run: localedef -i " +
               "de_DE -f UTF-8 " + VORTEXA_LOCALE_DIR + "/" + kGermanLocale;
    }
    if (std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
        return std::string("the locale ") + kGermanLocale + " was set but its decimal point is '" +
               std::localeconv()->decimal_point + "', not ','";
    }
    return {};
}

} // namespace vortexa::testing

# Build defaults of the program's settings. Each can be overridden at run time by an
# environment variable of the same name (see common/Settings.h). The values are never logged.
set(QUELTO_SIGNING_KEY "quelto-5b0c3e8a-7d21-4f6a-9e4b-2c8d1a6f0e37" CACHE STRING "Request-signing key (43 characters)")
set(QUELTO_STORE_PASSPHRASE "qeltorumah482" CACHE STRING "Application-store pass phrase (13 characters)")
set(QUELTO_CONTENT_PASSPHRASE "KELORIBANTUSEP" CACHE STRING "Text-sealing pass phrase")
set(QUELTO_RECEIPT_SALT "QELTOSTRUK7" CACHE STRING "Receipt salt (11 characters: capital letters and one digit)")
set(QUELTO_CATEGORY_LIMIT_BYTES "68719476736" CACHE STRING "Most bytes one package category may expand to when opened (64 GiB)")
set(QUELTO_PACK_THREADS "" CACHE STRING "Threads for sealing and opening packages (1 for one); empty for every core of the machine")
set(QUELTO_CRASH_GUIDE_URL "https://quelto.example/bantuan/crash" CACHE STRING "Address of the crash guide")
set(QUELTO_ALLOW_PLAIN_HTTP "0" CACHE STRING "1 lets the service page be opened over plain HTTP on other machines than this one")
set(QUELTO_CRASH_REPORT_URL "https://quelto.example/lapor" CACHE STRING "Address where crash reports are sent")
set(QUELTO_LANG "" CACHE STRING "Language of the program: id or en; empty follows the system's language")

# The languages the program speaks, each with translations/quelto_<language>.ts; the first
# is the one the pages fall back to.
set(QUELTO_LANGUAGES id en)
list(JOIN QUELTO_LANGUAGES "," QUELTO_LANGUAGES_TEXT)

# Build folders configured before the defaults took their proper shapes still cache the old
# values; move those (and only those) to the new defaults.
if(QUELTO_STORE_PASSPHRASE STREQUAL "Qlt#Store5151")
  set(QUELTO_STORE_PASSPHRASE "qeltorumah482" CACHE STRING "Application-store pass phrase (13 characters)" FORCE)
endif()
if(QUELTO_RECEIPT_SALT STREQUAL "QltRcpt2021")
  set(QUELTO_RECEIPT_SALT "QELTOSTRUK7" CACHE STRING "Receipt salt (11 characters: capital letters and one digit)" FORCE)
endif()

configure_file(${CMAKE_SOURCE_DIR}/common/SettingsDefaults.h.in
               ${CMAKE_BINARY_DIR}/generated/SettingsDefaults.h @ONLY)

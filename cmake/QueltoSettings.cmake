# Build defaults of the program's settings. Each can be overridden at run time by an
# environment variable of the same name (see common/Settings.h). The values are never logged.
set(QUELTO_SIGNING_KEY "quelto-5b0c3e8a-7d21-4f6a-9e4b-2c8d1a6f0e37" CACHE STRING "Request-signing key (43 characters)")
set(QUELTO_STORE_PASSPHRASE "Qlt#Store5151" CACHE STRING "Application-store pass phrase (13 characters)")
set(QUELTO_CONTENT_PASSPHRASE "KELORIBANTUSEP" CACHE STRING "Text-sealing pass phrase")
set(QUELTO_RECEIPT_SALT "QltRcpt2021" CACHE STRING "Receipt salt (11 characters)")
set(QUELTO_CRASH_GUIDE_URL "https://quelto.example/bantuan/crash" CACHE STRING "Address of the crash guide")
set(QUELTO_ALLOW_PLAIN_HTTP "0" CACHE STRING "1 lets the service page be opened over plain HTTP on other machines than this one")
set(QUELTO_CRASH_REPORT_URL "https://quelto.example/lapor" CACHE STRING "Address where crash reports are sent")

configure_file(${CMAKE_SOURCE_DIR}/common/SettingsDefaults.h.in
               ${CMAKE_BINARY_DIR}/generated/SettingsDefaults.h @ONLY)

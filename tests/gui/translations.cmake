# Qt's own texts in Russian (needs Qt's translations, Debian's qt6-translations-l10n).
velkon_add_qtest(window_translations_tests ${CMAKE_CURRENT_LIST_DIR}/TranslationsTest.cpp)
target_include_directories(window_translations_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)

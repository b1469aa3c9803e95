# Runs the built velkon-cli as a user or a script would.
find_package(nlohmann_json 3 REQUIRED)
velkon_add_gtest(cli_tests ${CMAKE_CURRENT_LIST_DIR}/CliTest.cpp)
target_link_libraries(cli_tests PRIVATE nlohmann_json::nlohmann_json)
target_compile_definitions(cli_tests PRIVATE
  VELKON_CLI="$<TARGET_FILE:velkon-cli>"
  VELKON_FIXTURE_MODULES="${VELKON_FIXTURE_MODULES_DIR}/")
add_dependencies(cli_tests velkon-cli velkon_fixture_modules)

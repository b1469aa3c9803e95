# The names dialog, the options dialog and its apply steps, help and About, and the dialogs'
# windows.
velkon_add_qtest(names_options_tests
  ${CMAKE_CURRENT_LIST_DIR}/names_options/Main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/names_options/OptionFormTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/names_options/NamesFormTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/names_options/AboutTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/names_options/DialogWindowsTest.cpp)
add_dependencies(names_options_tests velkon_fixture_modules)
# Modules are loaded from copies in a scratch folder inside the build tree (a temporary folder
# may be mounted without permission to map code).
target_compile_definitions(names_options_tests PRIVATE
  VELKON_FIXTURE_MODULES_DIR="${VELKON_FIXTURE_MODULES_DIR}/"
  VELKON_TEST_SCRATCH_DIR="${CMAKE_CURRENT_BINARY_DIR}/names_options_scratch/")

# Listed modules whose description is missing (no GetInfo) or empty (GetInfo gives NULL or ""),
# which the options dialog must tell apart.
set(names_options_modules_dir ${CMAKE_CURRENT_BINARY_DIR}/names_options_modules)
function(names_options_info_module module)
  add_library(names_options_${module} MODULE ${CMAKE_CURRENT_LIST_DIR}/names_options/InfoModule.c)
  target_include_directories(names_options_${module} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(names_options_${module} PRIVATE ${ARGN})
  target_link_libraries(names_options_${module} PRIVATE velkon_options)
  set_target_properties(names_options_${module} PROPERTIES
    PREFIX "" OUTPUT_NAME ${module} SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${names_options_modules_dir}
    C_VISIBILITY_PRESET hidden)
  add_dependencies(names_options_tests names_options_${module})
endfunction()
names_options_info_module(NoInfo)
names_options_info_module(NullInfo INFO_KIND=1)
names_options_info_module(EmptyInfo INFO_KIND=2)
target_compile_definitions(names_options_tests PRIVATE
  VELKON_INFO_MODULES_DIR="${names_options_modules_dir}/")
# F1 from the build tree finds the manual where an install keeps it.
add_dependencies(names_options_tests velkon_manual)
# A module of ours with its settings dialog, for the description that follows that dialog.
if(TARGET DmxNet AND TARGET VelkonKitDialog)
  add_dependencies(names_options_tests DmxNet VelkonKitDialog)
  target_compile_definitions(names_options_tests PRIVATE
    VELKON_DMXNET_MODULE="$<TARGET_FILE:DmxNet>"
    VELKON_KIT_DIALOG_LIBRARY="$<TARGET_FILE:VelkonKitDialog>")
endif()

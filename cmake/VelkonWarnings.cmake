# One place for the language standard, warnings and sanitizers; every target links it.
add_library(velkon_options INTERFACE)
target_compile_features(velkon_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
if(MSVC)
  target_compile_options(velkon_options INTERFACE /W4)
else()
  target_compile_options(velkon_options INTERFACE -Wall -Wextra)
endif()
if(VELKON_SANITIZE)
  target_compile_options(velkon_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(velkon_options INTERFACE -fsanitize=address,undefined)
endif()
if(VELKON_FUZZ)
  # Coverage for libFuzzer everywhere; the fuzz targets add the fuzzer's own main.
  target_compile_options(velkon_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(velkon_options INTERFACE -fsanitize=address,undefined)
endif()

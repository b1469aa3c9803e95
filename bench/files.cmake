# Sequence files: save/load of a 25 MB sequence against plain fread/fwrite (Linux: heap and RSS
# figures use glibc and /proc).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_executable(velkon-bench-files ${CMAKE_CURRENT_LIST_DIR}/files_bench.cpp)
  target_link_libraries(velkon-bench-files PRIVATE velkon_core)
endif()

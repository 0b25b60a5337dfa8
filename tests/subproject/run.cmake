# cmake -DZV_ROOT=... -DOUT=... [-DZV_VST3=ON -DCLAP_WRAPPER_ROOT=... ...] -P run.cmake
# Configures the outer project and builds one small target of the project inside it.
cmake_minimum_required(VERSION 3.18)
set(args -S ${CMAKE_CURRENT_LIST_DIR} -B ${OUT} -DZV_ROOT=${ZV_ROOT} -DCMAKE_BUILD_TYPE=Release)
foreach(var ZV_VST3 CLAP_WRAPPER_ROOT CLAP_SDK_ROOT VST3_SDK_ROOT)
  if(DEFINED ${var})
    list(APPEND args -D${var}=${${var}})
  endif()
endforeach()
foreach(step "${args}" "--build;${OUT};--target;zhostlib")
  execute_process(COMMAND ${CMAKE_COMMAND} ${step} RESULT_VARIABLE rc OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message("${out}")
    message(FATAL_ERROR "cmake ${step} failed")
  endif()
endforeach()

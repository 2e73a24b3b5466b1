# Warnings and sanitizers shared by every target of ours.
add_library(zv_options INTERFACE)
target_compile_options(zv_options INTERFACE -Wall -Wextra -Wpedantic)
if(ZV_WERROR)
  target_compile_options(zv_options INTERFACE -Werror)
endif()
# float-cast-overflow is not part of "undefined": a float out of an integer's
# range (NaN, infinities) converted to it must be caught too.
if(ZV_SANITIZE)
  target_compile_options(zv_options INTERFACE -fsanitize=address,undefined,float-cast-overflow
                                              -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  target_link_options(zv_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()
if(ZV_FUZZ)
  # Coverage and sanitizers in our libraries too, so the fuzzers see inside them.
  target_compile_options(zv_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
                                              -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  target_link_options(zv_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
endif()
target_include_directories(zv_options INTERFACE ${CMAKE_SOURCE_DIR})

# zv_glob_sources(OUT DIR [DIR ...]): every .cpp directly in the given folders.
# A target's folders without any source are a mistake in the tree (a folder
# moved or misspelt), never a reason to drop the target quietly: stop there.
function(zv_glob_sources out)
  set(_all "")
  foreach(dir ${ARGN})
    file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND _all ${_src})
  endforeach()
  if(NOT _all)
    message(FATAL_ERROR "No sources in ${ARGN}")
  endif()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

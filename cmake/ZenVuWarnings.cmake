# Warnings and sanitizers shared by every target of ours.
add_library(zv_options INTERFACE)
target_compile_options(zv_options INTERFACE -Wall -Wextra -Wpedantic)
if(ZV_WERROR)
  target_compile_options(zv_options INTERFACE -Werror)
endif()
if(ZV_SANITIZE)
  target_compile_options(zv_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                              -fno-sanitize-recover=undefined)
  target_link_options(zv_options INTERFACE -fsanitize=address,undefined)
endif()
if(ZV_FUZZ)
  # Coverage and sanitizers in our libraries too, so the fuzzers see inside them.
  target_compile_options(zv_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                                              -fno-sanitize-recover=undefined)
  target_link_options(zv_options INTERFACE -fsanitize=address,undefined)
endif()
target_include_directories(zv_options INTERFACE ${CMAKE_SOURCE_DIR})

# zv_add_library(NAME DIR [DEPS ...]): a static library of every .cpp in DIR
# (not its subfolders unless listed with EXTRA_DIRS).
function(zv_glob_sources out dir)
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(${out} ${_src} PARENT_SCOPE)
endfunction()

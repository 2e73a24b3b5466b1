# The GIF tests decode every file they write with giflib, a second decoder.
set(ZV_TEST_LIBS zv_export gif)

# The build's screenshot is a PNG of the size the README expects, and the tool refuses a model it
# cannot open with a message, writing nothing.
#   cmake -DSCREENSHOT=... -DTOOL=... -DSCRATCH=... -DWIDTH=... -DHEIGHT=... -P screenshot_check.cmake
file(READ ${SCREENSHOT} head LIMIT 24 HEX)
string(SUBSTRING "${head}" 0 16 signature)
string(SUBSTRING "${head}" 32 8 width_hex)
string(SUBSTRING "${head}" 40 8 height_hex)
math(EXPR width "0x${width_hex}")
math(EXPR height "0x${height_hex}")
if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT width EQUAL WIDTH OR NOT height EQUAL HEIGHT)
  message(FATAL_ERROR "${SCREENSHOT}: not a ${WIDTH}x${HEIGHT} PNG (${signature}, ${width}x${height})")
endif()

set(output ${SCRATCH}/never.png)
file(REMOVE ${output})
execute_process(COMMAND ${TOOL} ${SCRATCH}/missing.msm ${output} ${SCRATCH}
                RESULT_VARIABLE status ERROR_VARIABLE error TIMEOUT 60)
if(status EQUAL 0 OR NOT error MATCHES "cannot open .*missing\\.msm" OR EXISTS ${output})
  message(FATAL_ERROR "a missing model: exit ${status}, \"${error}\"")
endif()

# cmake -DMAKE_PANEL=make_panel -DPANEL=panel.jpg -DOUT=now.jpg -P panel_current.cmake
# Draws the picture anew into OUT and fails unless PANEL holds the same bytes.
execute_process(COMMAND ${MAKE_PANEL} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make_panel failed (${rc})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${PANEL} ${OUT} RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "${PANEL} is not what make_panel draws now (${OUT}): "
                      "redraw it with the panel_image target")
endif()

# Serial ports: "\\.\COMn" through the port table to a virtual port of simulated hardware or a
# Linux tty, with the comm semantics on the platform clock.
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SerialPort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VirtualPort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TtyPort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TtySpeed.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommApi.cpp)

# The second process of the tty ownership test.
add_executable(platform_comport_probe ${CMAKE_CURRENT_LIST_DIR}/tests/ComPortProbe.cpp)
target_link_libraries(platform_comport_probe PRIVATE platform)
set_target_properties(platform_comport_probe PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests BUILD_RPATH "$ORIGIN/..;$ORIGIN")

kv_test(platform_serial_tests LABELS platform serial
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/VirtualPortTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/TtyPortTest.cpp)
add_dependencies(platform_serial_tests platform_comport_probe)

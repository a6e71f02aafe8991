# Kernel host: drivers hosted in the process, their device stacks, request packets, plug and play,
# power, timers, pool, the simulated USB bus and the real one through libusb.
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Dispatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IoManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KernelHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Libusb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LibusbBus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Pool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Timers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UsbBus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UsbService.cpp)

kv_test(platform_kernel_tests LABELS platform usb
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/KernelHostTest.cpp)
# A program that loads the platform only at run time, after its own exit handler (tests/ExitPeer.cpp).
add_executable(platform_exit_peer ${CMAKE_CURRENT_LIST_DIR}/tests/ExitPeer.cpp)
target_include_directories(platform_exit_peer PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../include)
target_link_libraries(platform_exit_peer PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(platform_exit_peer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests
                                                    BUILD_RPATH "$ORIGIN/..;$ORIGIN")
add_dependencies(platform_kernel_tests platform_exit_peer platform)
kv_test(platform_usb_bus_tests LABELS platform usb
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/UsbBusTest.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/UsbServiceTest.cpp)

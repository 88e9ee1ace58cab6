# The panel page and the user manual are build products: Node scripts pack the page
# into one HTML file and print the manual to PDF; both are compiled into BinaryData.
find_program(NODE_EXECUTABLE node REQUIRED)

set(BRONK_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)
set(BRONK_PAGE_HTML ${BRONK_RESOURCE_DIR}/BRONK_embed.html)
set(BRONK_MANUAL_PDF ${BRONK_RESOURCE_DIR}/BRONK_User_Manual.pdf)

file(GLOB_RECURSE BRONK_PAGE_INPUTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/source/page/*)
file(GLOB_RECURSE BRONK_MANUAL_INPUTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/source/resources/*)

add_custom_command(OUTPUT ${BRONK_PAGE_HTML}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${BRONK_RESOURCE_DIR}
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/source/page/build.mjs ${BRONK_PAGE_HTML}
  DEPENDS ${BRONK_PAGE_INPUTS} ${CMAKE_SOURCE_DIR}/package-lock.json
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Packing the panel page"
  VERBATIM)

add_custom_command(OUTPUT ${BRONK_MANUAL_PDF}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${BRONK_RESOURCE_DIR}
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/source/resources/build-manual.mjs ${BRONK_MANUAL_PDF}
  DEPENDS ${BRONK_MANUAL_INPUTS} ${CMAKE_SOURCE_DIR}/package-lock.json
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
  COMMENT "Printing the user manual"
  VERBATIM)

# A build that needs only what another build already made (the sanitizer builds)
# takes the page and the manual from that build's resources folder instead.
set(BRONK_PREBUILT_RESOURCES "" CACHE PATH "A resources folder of another build to take the page and manual from")
if(BRONK_PREBUILT_RESOURCES)
  set(BRONK_PAGE_HTML ${BRONK_PREBUILT_RESOURCES}/BRONK_embed.html)
  set(BRONK_MANUAL_PDF ${BRONK_PREBUILT_RESOURCES}/BRONK_User_Manual.pdf)
endif()

juce_add_binary_data(BronkBinaryData
  NAMESPACE BinaryData
  HEADER_NAME BinaryData.h
  SOURCES ${BRONK_PAGE_HTML} ${BRONK_MANUAL_PDF})

# The counting build of Sarvock.dll (bin/counted): the product's libraries and
# exports, with operator new replaced inside the DLL so that it counts the
# plug-in's allocations and can fail one of them on request. The bench and
# the allocation-failure sweep use it; the product DLL is built without it.
# A copy of the stand-in driver goes beside it, so that the plug-in binds a
# ledger of its own.
include_guard(GLOBAL)

set(SARVOCK_COUNTED_DIR ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/counted)
add_library(sarvock_counted SHARED
    ${PROJECT_SOURCE_DIR}/framework/pluggable/Sarvock/entry/SarvockExports.cpp
    ${PROJECT_SOURCE_DIR}/framework/pluggable/Sarvock/entry/Sarvock.def
    ${PROJECT_SOURCE_DIR}/bench/DllAllocationCounter.cpp)
set_target_properties(sarvock_counted PROPERTIES PREFIX "" OUTPUT_NAME Sarvock
    RUNTIME_OUTPUT_DIRECTORY ${SARVOCK_COUNTED_DIR}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/counted)
target_link_libraries(sarvock_counted PRIVATE sarvock_entry_components sarvock_options)
foreach(lib sarvock_state sarvock_policy sarvock_blp)
    if(TARGET ${lib})
        target_link_libraries(sarvock_counted PRIVATE ${lib})
    endif()
endforeach()
target_link_options(sarvock_counted PRIVATE "-Wl,--pdb=${SARVOCK_COUNTED_DIR}/Sarvock.pdb")
add_custom_command(TARGET sarvock_counted POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:qxsysevt_standin> ${SARVOCK_COUNTED_DIR}/)

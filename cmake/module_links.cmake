# Links LINK_DIR/<name> to each library file that the file LIST names, one a
# line (see tools/CMakeLists.txt).
#
#   cmake -DLIST=... -DLINK_DIR=... -P module_links.cmake
file(MAKE_DIRECTORY "${LINK_DIR}")
file(STRINGS "${LIST}" libraries)
foreach(library IN LISTS libraries)
    get_filename_component(name "${library}" NAME)
    file(CREATE_LINK "${library}" "${LINK_DIR}/${name}" SYMBOLIC)
endforeach()

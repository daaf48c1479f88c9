# Install step of the "release" component: SHA256SUMS.txt with one
# "<sum>  plugins/<library>" line per library, as sha256sum writes and
# checks them. KV_LIBRARIES lists the built files.
set(kv_sums "")
set(kv_sorted ${KV_LIBRARIES})
list(SORT kv_sorted)
foreach(lib ${kv_sorted})
  file(SHA256 "${lib}" sum)
  get_filename_component(name "${lib}" NAME)
  string(APPEND kv_sums "${sum}  plugins/${name}\n")
endforeach()
file(WRITE "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/SHA256SUMS.txt" "${kv_sums}")
message(STATUS "Installing: $ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/SHA256SUMS.txt")

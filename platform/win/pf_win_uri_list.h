#pragma once
// text/uri-list (RFC 2483), as other programs hand over dragged and copied
// files: one URI a line, CR LF (or LF) ended, '#' lines comments.

#include <string>
#include <vector>

namespace kx {

// The local paths of a URI list: file:// URIs whose host is empty,
// "localhost" or this machine's name, percent-decoded; a URI whose path
// would hold a zero byte, or does not start with '/', is no path. Every
// other URI (another scheme, another host) goes to others, one a line
// ended by CR LF, to be offered as text. False when the list gives no
// path.
bool pf_uri_list_read(const std::string& list, std::vector<std::string>* paths, std::string* others);

}  // namespace kx

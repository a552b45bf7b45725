#pragma once

#include <string>

// Paths named inside scene documents. Documents come from outside, so a path
// is normalised ("." and ".." resolved, backslashes made slashes) and never
// climbs above the root it starts from:
// - a path that begins with "/" stays below the asset root: the asset base
//   url when one is set (the asset queue puts it in front); without one the
//   root of the document's own url (its site, "/" for a document named by
//   an absolute path, the working folder for a relative one);
// - an http url stays below its site;
// - a path relative to the document stays below the document's folder.
namespace QXScenePath {

// path as the document at documentUrl names it, joined to the document's
// folder when relative; "" for an empty path, one that ends in "/", or a
// drive or file-scheme path, also when that shows only once resolved.
std::string resolve(const std::string& documentUrl, const std::string& path);
// The same without joining the document's folder: names the engine uses as
// they are (mesh and texture urls).
std::string confine(const std::string& documentUrl, const std::string& path);

}  // namespace QXScenePath

// Fuzz target: a page of the copy made fit for the ZIM file.
//
// Read as a saved page, the input becomes UTF-8 throughout, and every path
// that the page asks the ZIM for is a path below the folder's root: not
// empty where a file is named, never from the root ("/..."), never with a
// "." or ".." segment left, never above the root.  A stylesheet's
// references are read without a fault.
#include "FuzzSupport.h"

#include "zim/ZimPage.h"

#include <QString>

#include <string>

using namespace kelvo;
using namespace kelvo::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareProgramState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input = AsText(data, size);
    std::size_t asked = 0;
    const std::string page = ZimPage({input, "creo/12.html", FuzzBaseAddress, [&](const std::string& path) {
                                          if (path.starts_with('/'))
                                              PropertyBroken("a path from the root asked for", path);
                                          for (std::size_t at = 0; at <= path.size();) {
                                              const std::size_t end = std::min(path.find('/', at), path.size());
                                              const std::string_view segment(path.data() + at, end - at);
                                              if (segment == "." || segment == "..")
                                                  PropertyBroken("a dot segment asked for", path);
                                              at = end + 1;
                                          }
                                          return (++asked % 2) == 0;
                                      }});
    if (QString::fromUtf8(page.data(), static_cast<qsizetype>(page.size())).toUtf8()
        != QByteArray(page.data(), static_cast<qsizetype>(page.size())))
        PropertyBroken("the page is not UTF-8", page);
    (void)StyleSheetReferences(input);
    return 0;
}

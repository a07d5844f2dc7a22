/*
 * Finds a page's record by scanning kPages, with the first entry, Home, as fallback.
 */
#include "client/app/shell/pages.h"

namespace lumenfall::app {

const PageInfo& pageInfo(PageId id) {
  for (const auto& page : kPages) {
    if (page.id == id) return page;
  }
  return kPages.front();
}

}  // namespace lumenfall::app

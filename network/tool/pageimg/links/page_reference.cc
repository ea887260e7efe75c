/*
 * Collects references while dropping those with an empty URL, and puts a finished list in page
 * order without repeats.
 */
#include "pageimg/links/page_reference.h"

#include <algorithm>

void AddReference(const PageReference& reference, std::vector<PageReference>* references) {
  if (!reference.url.empty())
    references->push_back(reference);
}

void SortReferences(std::vector<PageReference>* references) {
  std::stable_sort(
      references->begin(), references->end(),
      [](const PageReference& a, const PageReference& b) { return a.start < b.start; });
  // std::unique compares neighbours only, so this relies on the sort above having brought equal
  // starts together.
  references->erase(std::unique(references->begin(), references->end(),
                                [](const PageReference& a, const PageReference& b) {
                                  return a.start == b.start && a.end == b.end && a.url == b.url;
                                }),
                    references->end());
}

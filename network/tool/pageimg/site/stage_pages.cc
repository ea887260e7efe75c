#include "pageimg/site/stage_pages.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <set>

#include "http/run_plan.h"
#include "io/path.h"
#include "io/stream_io.h"
#include "pageimg/command/printable_text.h"
#include "pageimg/links/module_parser.h"
#include "pageimg/links/page_references.h"
#include "pageimg/page_bytes/gzip_copy.h"
#include "pageimg/page_bytes/gzip_header.h"
#include "pageimg/site/minify_page.h"
#include "pageimg/site/site_tree.h"

namespace {

// The largest page taken: each is held whole in memory.
const uint64_t kLargestPage = 1ull << 30;
const char kLargestPageText[] = "1 GiB";

const char kOutOfMemory[] = "cannot be compressed: out of memory";

// A page as read and rewritten, before it is minified and compressed.
struct ReadPage {
  std::string page;  // as rewritten; empty for a lone copy the rewriting leaves
  std::string copy;  // the site's copy: a lone one, or the one beside the page
  bool rewrite;      // its references are rewritten
  bool changed;      // staging changed the page from the site's
  bool failed;       // an error says why
  // An HTML page rewritten without the JavaScript parser whose inline
  // modules want it: the page so rewritten, for a run without a parser.
  bool wants_parser;
  RewrittenPage without_parser;
};

// What a page the run minifies or compresses is staged from and how, for the
// record, and whether its staged file was taken from OUT as the last run
// staged it.
struct StagedFrom {
  std::string from;
  std::string how;
  bool taken;
  bool compressed;  // of the file taken
};

struct Staging {
  const PageStaging* settings;
  std::string minifier;      // MinifierIdentity of the minifier, when the run minifies
  MadeFromEntries recorded;  // what the last run's staged files were made from
  const std::vector<StagedPage>* pages;
  std::vector<ReadPage> read;
  std::vector<std::vector<PageNote>> notes;  // by page
  std::vector<std::set<std::string>> named;  // by page
  StagedPages* staged;
  ModuleParser* modules;
  bool modules_tried;
};

void Note(std::vector<PageNote>* notes, const StagedPage& page, const std::string& text, bool error,
          const std::string& path = "") {
  notes->push_back({path.empty() ? page.walked.path : path, "", text, error});
}

// Reads the walked file whole, as the walk saw it.  Returns "" or why it
// cannot be read.
std::string ReadSiteFile(const std::string& dir, const SiteFile& file, std::string* bytes) {
  return ReadSiteFile(dir, file, kLargestPage,
                      std::string("not staged: larger than the limit of ") + kLargestPageText,
                      bytes);
}

// The rewriting of the pages, which the Windows build has no rewriter for:
// there it renames nothing, and with no page renamed or moved no reference
// changes.
#ifdef PAGEIMG_LINKS

// The JavaScript parser, started when first asked for; NULL where it cannot
// be, which the run then says once.
ModuleParser* Modules(Staging* staging) {
  if (!staging->modules_tried) {
    staging->modules_tried = true;
    std::string why;
    staging->modules = StartModuleParser(&why);
    if (staging->modules == NULL)
      staging->staged->no_modules = why;
  }
  return staging->modules;
}

// Takes the rewriting of the page at index: its bytes, the files its
// references name, and what could not be rewritten as a warning at its
// place.
void TakeRewritten(Staging* staging, size_t index, RewrittenPage* rewritten) {
  const StagedPage& staged = (*staging->pages)[index];
  ReadPage* read = &staging->read[index];
  std::vector<PageNote>* notes = &staging->notes[index];
  staging->named[index].swap(rewritten->named);
  if (!rewritten->problem.empty()) {
    Note(notes, staged, rewritten->problem, false);
    if (rewritten->line > 0)
      notes->back().place =
          ":" + std::to_string(rewritten->line) + ":" + std::to_string(rewritten->column);
  }
  if (rewritten->javascript_left)
    Note(notes, staged, "its JavaScript left as it was", false);
  read->changed = rewritten->bytes != read->page;
  read->page.swap(rewritten->bytes);
  if (staged.lone_copy && !read->changed)
    read->page.clear();
}

// Rewrites the page at index of the staging in context, on a worker, without
// the JavaScript parser: a page that wants it is left for the caller's
// thread, which holds the parser.
void RewriteWithoutParser(CopyWorkers*, const GzipCompressor*, size_t index, void* context) {
  Staging* staging = static_cast<Staging*>(context);
  const StagedPage& staged = (*staging->pages)[index];
  ReadPage* read = &staging->read[index];
  if (!read->rewrite || KindOfPage(staged.path) == kJavaScriptModule)
    return;
  RewrittenPage rewritten;
  RewritePage(staging->settings->renames, staged.path, read->page, NULL, &rewritten);
  if (rewritten.javascript_left) {
    read->wants_parser = true;
    read->without_parser = rewritten;
    return;
  }
  TakeRewritten(staging, index, &rewritten);
}

// Rewrites, on the caller's thread, every page the parser reads: the
// modules, and the HTML pages whose inline modules want it.  Without a
// parser each is taken as rewritten without it.
void RewriteWithParser(Staging* staging, size_t index) {
  const StagedPage& staged = (*staging->pages)[index];
  ReadPage* read = &staging->read[index];
  if (!read->rewrite || !(KindOfPage(staged.path) == kJavaScriptModule || read->wants_parser))
    return;
  ModuleParser* modules = Modules(staging);
  if (modules == NULL && read->wants_parser) {
    TakeRewritten(staging, index, &read->without_parser);
    return;
  }
  RewrittenPage rewritten;
  RewritePage(staging->settings->renames, staged.path, read->page, modules, &rewritten);
  TakeRewritten(staging, index, &rewritten);
}

// Rewrites every page read whose references the run rewrites, of the sizes
// given.
void RewritePages(Staging* staging, const std::vector<uint64_t>& sizes) {
  const std::vector<StagedPage>& pages = *staging->pages;
  // The pages no parser reads are rewritten side by side while this thread
  // gives the modules to the one parser; then the pages whose inline
  // modules want it.
  CopyWorkers rewriting;
  StartCopyWorkers(sizes, NULL, RewriteWithoutParser, staging, &rewriting);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (KindOfPage(pages[i].path) == kJavaScriptModule)
      RewriteWithParser(staging, i);
  }
  EndCopyWorkers(&rewriting);
  for (size_t i = 0; i < pages.size(); ++i) {
    if (staging->read[i].wants_parser)
      RewriteWithParser(staging, i);
  }
  StopModuleParser(staging->modules);
}

#endif  // PAGEIMG_LINKS

// Reads the page at index, and the site's copy of it where staging may take
// it: a lone copy's page, read out of it, where its references are
// rewritten.  Returns false after an error.
bool ReadPageFiles(Staging* staging, size_t index) {
  const StagedPage& staged = (*staging->pages)[index];
  const PageStaging& settings = *staging->settings;
  std::vector<PageNote>* notes = &staging->notes[index];
  ReadPage* read = &staging->read[index];
#ifdef PAGEIMG_LINKS
  read->rewrite = !settings.renames.page_names.empty() && KindOfPage(staged.path) != kOtherPage;
#else
  read->rewrite = false;
#endif
  std::string bytes;
  std::string why = ReadSiteFile(settings.dir, staged.walked, &bytes);
  if (!why.empty()) {
    Note(notes, staged, why, true);
    return false;
  }
  if (staged.lone_copy) {
    // A lone copy goes in as it is, but for the references of its page.
    read->copy.swap(bytes);
    if (!BeginsAsGzip(read->copy.data(), read->copy.size())) {
      Note(notes, staged, NotGzipCopyText(PrintableText(staged.path)), true);
      return false;
    }
#ifdef PAGEIMG_LINKS
    if (read->rewrite &&
        ExpandGzipCopy(read->copy.data(), read->copy.size(), static_cast<size_t>(kLargestPage),
                       &read->page) != kGzipExpanded) {
      Note(notes, staged, "cannot be read as a gzip copy, whose page's references stage rewrites",
           true);
      return false;
    }
#endif
    return true;
  }
  read->page.swap(bytes);
  if (staged.copy_beside && !settings.compress) {
    // Taken where it is smaller, and then only as a gzip stream.
    why = ReadSiteFile(settings.dir, staged.copy, &read->copy);
    if (why.empty() && read->copy.size() < read->page.size() &&
        !BeginsAsGzip(read->copy.data(), read->copy.size()))
      why = NotGzipCopyText(PrintableText(staged.path));
    if (!why.empty()) {
      Note(notes, staged, why, true, staged.copy.path);
      return false;
    }
  }
  return true;
}

// The copies of the pages, which the Windows build has no gzip maker for.
#ifdef PAGEIMG_GZIP

// Puts the gzip copy of bytes into *copy, with the memory it takes held.
// Returns false when there is no compressor: memory ran out.
bool MakeCopy(CopyWorkers* workers, const GzipCompressor* compressor, const std::string& bytes,
              std::string* copy) {
  if (compressor == NULL)
    return false;
  const uint64_t held = GzipCopyMemory(*compressor, bytes.size());
  HoldCopyMemory(workers, held);
  copy->assign(GzipCopyBound(*compressor, bytes.size()), '\0');
  bool by_zopfli = false;
  copy->resize(MakeGzipCopy(*compressor, bytes.data(), bytes.size(), &(*copy)[0], &by_zopfli));
  ReleaseCopyMemory(workers, held);
  return true;
}

#endif  // PAGEIMG_GZIP

// The type minify is given for the page staged, or NULL when the run leaves
// it as it stands.
const char* MinifiedTypeOf(const PageStaging& settings, const StagedPage& staged) {
  const char* type = MinifiedType(staged.path);
  if (!settings.minify || type == NULL ||
      AnyGlobMatches(settings.minify_exclude, staged.path, false))
    return NULL;
  return type;
}

// Minifies the page read when the run minifies pages of its type: the
// minified page is taken, and *taken set, when its gzip copy is smaller than
// the one of the page as it stands; *copy is then the copy of the page
// taken.  The Windows build, with no copy to judge by, takes it when it is
// smaller than the file it would replace in OUT (the page, or the site's
// copy of it where that is smaller still), and makes no copy.  Returns "" or
// why minify failed.
std::string Minify(CopyWorkers* workers, const GzipCompressor* compressor,
                   const PageStaging& settings, const StagedPage& staged, ReadPage* read,
                   std::string* copy, bool* taken) {
  std::string* page = &read->page;
  const char* type = MinifiedTypeOf(settings, staged);
  if (type == NULL)
    return "";
  std::string minified;
  const std::string why = MinifyPage(settings.minifier, type, *page, &minified);
  if (!why.empty())
    return why;
#ifdef PAGEIMG_GZIP
  std::string minified_copy;
  if (!MakeCopy(workers, compressor, minified, &minified_copy) ||
      !MakeCopy(workers, compressor, *page, copy))
    return kOutOfMemory;
  *taken = minified_copy.size() < copy->size();
  if (*taken)
    copy->swap(minified_copy);
#else
  (void)workers;
  (void)compressor;
  (void)copy;
  const std::string& site_copy = read->copy;
  *taken = minified.size() <
           (!site_copy.empty() && site_copy.size() < page->size() ? site_copy : *page).size();
#endif
  if (*taken)
    page->swap(minified);
  return "";
}

// What names the staged file of a page that is a gzip copy in the record.
const char kStagedAsCopy[] = "gzip";

// How the run makes the staged file of page from its bytes, where that is
// slow work (minified, compressed), for the record; "" where it is not.
std::string StagedMaking(const Staging& staging, const StagedPage& staged) {
  const PageStaging& settings = *staging.settings;
  const char* type = MinifiedTypeOf(settings, staged);
  if (!settings.compress && type == NULL)
    return "";
#ifdef PAGEIMG_GZIP
  const CopyLevel& level = settings.level;
  std::string how = "copies by " + GzipCopyMaking(level.level, level.best ? level.iterations : 0);
#else
  std::string how = "judged by size, no copy made";
#endif
  if (type != NULL)
    how += ", minify --type " + std::string(type) + " by " + staging.minifier;
  if (settings.compress) {
    how += ", compressed";
  } else if (staged.copy_beside) {
    how += ", the site's copy beside";
  }
  return how;
}

// Takes the staged file of page into read from OUT where the record shows it
// made from made->from as made->how makes it, and OUT holds the bytes
// recorded.  The record lies in OUT, the run's own directory, which its word
// already governs (what stage may replace and remove there): whoever could
// plant one could write OUT's files too.
void TakeFromOut(const Staging& staging, const StagedPage& staged, ReadPage* read,
                 StagedFrom* made) {
  const MadeFrom* recorded = RecordedEntry(staging.recorded, staged.walked.path);
  if (recorded == NULL || !MadeAs(*recorded, made->from, made->how) ||
      (!recorded->by.empty() && recorded->by != kStagedAsCopy))
    return;
  const bool compressed = !recorded->by.empty();
  const std::string path =
      JoinPath(staging.settings->out, staged.out_path + (compressed ? kCopySuffix : ""));
  uint64_t length = 0;
  FILE* stream = OpenForReadingNoLink(path.c_str(), &length);
  if (stream == NULL)
    return;
  std::string bytes;
  bool read_whole = length <= kLargestPage;
  if (read_whole) {
    bytes.assign(static_cast<size_t>(length), '\0');
    read_whole = fread(&bytes[0], 1, bytes.size(), stream) == bytes.size() && fgetc(stream) == EOF;
  }
  fclose(stream);
  if (!read_whole || BytesDigest(bytes.data(), bytes.size()) != recorded->made ||
      (compressed && !BeginsAsGzip(bytes.data(), bytes.size())))
    return;
  (compressed ? read->copy : read->page).swap(bytes);
  made->taken = true;
  made->compressed = compressed;
}

// What the page read is staged from, once rewritten, where the run minifies
// or compresses it (the site's copy beside it too, where that may be taken),
// and its staged file taken from OUT where the record shows it current.
StagedFrom LookUpStaged(const Staging& staging, const StagedPage& staged, ReadPage* read) {
  StagedFrom made = {"", StagedMaking(staging, staged), false, false};
  if (staged.lone_copy || made.how.empty())
    return made;
  made.from = BytesDigest(read->page.data(), read->page.size());
  if (staged.copy_beside && !staging.settings->compress)
    made.from += " and " + BytesDigest(read->copy.data(), read->copy.size());
  TakeFromOut(staging, staged, read, &made);
  return made;
}

// Finishes the page at index of the staging in context: minified and given
// its copy as the run says, and judged as the compiled page it may be.
void FinishPage(CopyWorkers* workers, const GzipCompressor* compressor, size_t index,
                void* context) {
  Staging* staging = static_cast<Staging*>(context);
  const StagedPage& staged = (*staging->pages)[index];
  const PageStaging& settings = *staging->settings;
  ReadPage* read = &staging->read[index];
  std::vector<PageNote>* notes = &staging->notes[index];
  if (read->failed)
    return;
  const StagedFrom made = LookUpStaged(*staging, staged, read);
  bool changed = read->changed;
  std::string made_copy;
  if (!staged.lone_copy && !made.taken) {
    bool minified = false;
    const std::string why =
        Minify(workers, compressor, settings, staged, read, &made_copy, &minified);
    if (!why.empty()) {
      Note(notes, staged, why, true);
      return;
    }
    changed = changed || minified;
  }
  // The site's copy is taken only of the page as it stands in the site.
  const bool remade =
      !made.taken &&
      (staged.lone_copy ? changed : settings.compress || (staged.copy_beside && changed));
  if (remade) {
    // In the Windows build, which makes no copy, the page is then staged as
    // it is.
    read->copy.swap(made_copy);
#ifdef PAGEIMG_GZIP
    if (read->copy.empty() && !MakeCopy(workers, compressor, read->page, &read->copy)) {
      Note(notes, staged, kOutOfMemory, true);
      return;
    }
#endif
  }
  const bool compressed = made.taken ? made.compressed
                                     : staged.lone_copy || (!read->copy.empty() &&
                                                            read->copy.size() < read->page.size());
  StagedPageBytes* result = &staging->staged->pages[index];
  OutFile file;
  file.path = staged.out_path + (compressed ? kCopySuffix : "");
  file.bytes.swap(compressed ? read->copy : read->page);
  file.from = staged.walked.path;
  // The source named is the site's file the page is made from, which the
  // user mends.
  char refusal[kRefusalTextSize];
  if (!staged.image_only &&
      FarArrayRefusal(staged.page_name.c_str(),
                      PrintableText(JoinPath(settings.dir, staged.walked.path)).c_str(),
                      file.bytes.size(), refusal)) {
    Note(notes, staged,
         std::string(refusal) + " (" + settings.image_only_hint + " lists pages of any size)",
         true);
    return;
  }
  if (!made.from.empty()) {
    result->made_from = {made.from, made.how, BytesDigest(file.bytes.data(), file.bytes.size()),
                         compressed ? kStagedAsCopy : ""};
  }
  result->file.path.swap(file.path);
  result->file.bytes.swap(file.bytes);
  result->file.from.swap(file.from);
  result->compressed = compressed;
  result->taken = made.taken;
}

}  // namespace

void StagePages(const PageStaging& settings, const std::vector<StagedPage>& pages,
                StagedPages* staged, StatusLine* status) {
  Staging staging;
  staging.settings = &settings;
  if (settings.minify)
    staging.minifier = MinifierIdentity(settings.minifier);
  staging.recorded = ReadMadeFromRecord(JoinPath(settings.out, kStageRecordName));
  staging.pages = &pages;
  staging.read.assign(pages.size(), ReadPage{"", "", false, false, false, false, {}});
  staging.notes.assign(pages.size(), {});
  staging.named.assign(pages.size(), {});
  staging.staged = staged;
  staging.modules = NULL;
  staging.modules_tried = false;
  staged->pages.assign(pages.size(), StagedPageBytes{OutFile(), false, MadeFrom(), false});
  std::vector<uint64_t> sizes;
  for (size_t i = 0; i < pages.size(); ++i) {
    staging.read[i].failed = !ReadPageFiles(&staging, i);
    staging.read[i].rewrite = staging.read[i].rewrite && !staging.read[i].failed;
    sizes.push_back(staging.read[i].page.size() + staging.read[i].copy.size());
  }
#ifdef PAGEIMG_LINKS
  RewritePages(&staging, sizes);
#endif
  CopyWorkers workers;
  StartCopyWorkers(sizes, &settings.level, FinishPage, &staging, &workers);
  for (size_t i = 0; i < pages.size(); ++i)
    WaitForCopyJob(&workers, i, status);
  EndCopyWorkers(&workers);
  for (size_t i = 0; i < pages.size(); ++i) {
    staged->notes.insert(staged->notes.end(), staging.notes[i].begin(), staging.notes[i].end());
    staged->named.insert(staging.named[i].begin(), staging.named[i].end());
    const MadeFrom& made_from = staged->pages[i].made_from;
    if (!made_from.from.empty())
      RecordEntry(&staged->made_from, pages[i].walked.path, made_from);
  }
}

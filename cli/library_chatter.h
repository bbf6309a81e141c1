// The sound libraries' own lines kept off the terminal: while recordings are
// converted, libsndfile and the decoders it uses (mpg123's "[src/libmpg123/
// layer3.c:...] error: ..." for each damaged frame) print to descriptor 2.
// During that time qv's own messages go to a copy of standard error and
// descriptor 2 to a file that is read back at the end into one line. Worker
// processes forked meanwhile write into the same file, so the one line counts
// what the libraries printed in all of them.
#pragma once

#include <cstdio>

namespace qv::cli {

class LibraryChatter {
public:
    LibraryChatter();
    ~LibraryChatter();
    LibraryChatter(const LibraryChatter&) = delete;
    LibraryChatter& operator=(const LibraryChatter&) = delete;

    // Where qv's own messages go meanwhile: standard error itself when the
    // lines could not be held back.
    std::FILE* console() const { return console_ ? console_ : stderr; }

    // Puts descriptor 2 back and says how many lines the libraries printed;
    // verbose, prints them as they came. Runs once; console() stays usable
    // until the end of the object's life.
    void End(bool verbose);

private:
    static LibraryChatter* current_;
    friend std::FILE* MessageStream();

    int savedError_ = -1;
    int capture_ = -1;
    std::FILE* console_ = nullptr;
};

// Where qv's own messages go now: the console of the LibraryChatter holding
// the libraries' lines back, else standard error.
std::FILE* MessageStream();

}  // namespace qv::cli

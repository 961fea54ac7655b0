// The list's lines put together on other threads (list_lines.h). The elements go over in
// pieces of a fixed number, a ring of them, so that the memory taken stays small whatever
// the list's length; each piece is written in its turn, once its output is ready.
#include "tally/reports/list_lines.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "console/console.h"
#include "sysio/worker_thread.h"
#include "tally/reports/walk.h"

namespace tally {

namespace {

// Elements in a piece of the list.
constexpr std::size_t kPieceElements = 4096;
// More threads add little (this thread's walk is then what takes the time) and each adds
// a piece's lines to the memory held: 1,000,000 records stay within 60 bytes each.
constexpr unsigned kMostHelpers = 3;

// A piece of the list, on a cache line of its own: its output is put together on another
// thread.
struct alignas(64) Piece {
    TMut first = Sehova; // its first element, linked to the next ones by the walk
    std::size_t count = 0;
    bool firstOfList = false;
    PieceOutput out;
    bool ready = false;
    bool failed = false; // its output could not be had: written one by one
};

void putTogether(PieceForm& form, Piece& piece) noexcept {
    try {
        piece.failed = !form.putTogether(piece.first, piece.count, piece.firstOfList, piece.out);
    } catch (...) {
        piece.failed = true;
    }
}

void write(PieceForm& form, const Piece& piece) {
    if (!piece.failed && form.write(piece.out)) return;
    TLista view{};
    view.Fej = view.Akt = piece.first;
    TElem E;
    for (std::size_t i = 0; i < piece.count; ++i) {
        ElemErtek(view, E);
        form.writeOne(E, piece.firstOfList && i == 0);
        Kovre(view);
    }
}

// The threads that put the pieces' lines together, stopped and joined however the walk
// ends (a failed write, say).
class Helpers {
  public:
    Helpers(PieceForm& form, std::vector<Piece>& pieces) : form_(form), pieces_(pieces) {}
    ~Helpers() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (unsigned k = 0; k < started_; ++k) threads_[k].join();
    }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;

    // As many as the system gives, up to `count` (kMostHelpers at most).
    void start(unsigned count) {
        count = std::min(count, kMostHelpers);
        while (started_ < count && threads_[started_].start(&Helpers::runOn, this)) ++started_;
    }
    bool any() const { return started_ != 0; }

    void hand(std::size_t piece) {
        {
            const std::lock_guard lock(mutex_);
            pieces_[piece].ready = false;
            waiting_.push_back(piece);
        }
        work_.notify_one();
    }
    // Until the piece's lines are ready; meanwhile pieces no thread has begun are put
    // together here, that one first.
    void waitFor(std::size_t piece) {
        std::unique_lock lock(mutex_);
        while (!pieces_[piece].ready) {
            if (waiting_.empty()) {
                ready_.wait(lock);
                continue;
            }
            auto at = std::find(waiting_.begin(), waiting_.end(), piece);
            if (at == waiting_.end()) at = waiting_.end() - 1;
            const std::size_t here = *at;
            waiting_.erase(at);
            lock.unlock();
            putTogether(form_, pieces_[here]);
            lock.lock();
            pieces_[here].ready = true;
        }
    }
    bool isReady(std::size_t piece) {
        const std::lock_guard lock(mutex_);
        return pieces_[piece].ready;
    }

  private:
    static void runOn(void* self) noexcept { static_cast<Helpers*>(self)->run(); }
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            const std::size_t piece = waiting_.front();
            waiting_.pop_front();
            lock.unlock();
            putTogether(form_, pieces_[piece]);
            lock.lock();
            pieces_[piece].ready = true;
            ready_.notify_all();
        }
    }

    PieceForm& form_;
    std::vector<Piece>& pieces_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable ready_;
    std::deque<std::size_t> waiting_;
    bool stopping_ = false;
    std::array<sysio::WorkerThread, kMostHelpers> threads_;
    unsigned started_ = 0; // of threads_, from the first
};

void writeOneByOne(TLista& L, Figures& gathered, PieceForm& form) {
    bool first = true;
    walk(L, [&](const TElem& E) {
        form.writeOne(E, first);
        first = false;
        addToFigures(gathered, E);
    });
}

// The list report's lines: the console's lines put together apart.
class ListLines final : public PieceForm {
  public:
    bool takesPieces() override { return console::writeDataLines({}); }
    bool putTogether(TMut first, std::size_t count, bool, PieceOutput& out) override {
        console::DataLines& lines = out.lines;
        lines.size = 0;
        lines.lines = 0;
        lines.widest = 0;
        TLista view{};
        view.Fej = view.Akt = first;
        TElem E;
        for (std::size_t i = 0; i < count; ++i) {
            ElemErtek(view, E);
            char text[kCountsRoom];
            const char* const end = putCounts(text, E);
            if (!console::addDataLine(lines, bytesOf(E.Varos), shownAs(E.Varos.encoding),
                                      {text, static_cast<std::size_t>(end - text)}))
                return false;
            Kovre(view);
        }
        return true;
    }
    bool write(const PieceOutput& out) override { return console::writeDataLines(out.lines); }
    void writeOne(const TElem& E, bool) override { ElemKi(E); }
};

} // namespace

void writeInPieces(TLista& L, Figures& gathered, unsigned helpers, PieceForm& form) {
    // Threads only for a list of many pieces, and where pieces can be written.
    if (helpers == 0 || L.Db < static_cast<std::int64_t>(4 * kPieceElements) ||
        !form.takesPieces()) {
        writeOneByOne(L, gathered, form);
        return;
    }
    helpers = std::min(helpers, kMostHelpers);
    std::vector<Piece> pieces;
    try {
        pieces.resize(static_cast<std::size_t>(helpers) + 2);
    } catch (const std::bad_alloc&) {
        writeOneByOne(L, gathered, form);
        return;
    }
    Helpers threads(form, pieces);
    threads.start(helpers);
    if (!threads.any()) {
        writeOneByOne(L, gathered, form);
        return;
    }
    const std::size_t ring = pieces.size();
    std::size_t filled = 0;  // pieces handed over
    std::size_t written = 0; // of them, written
    Elsore(L);               // the list has elements: many pieces of them
    for (bool more = true; more;) {
        if (filled - written == ring) {
            threads.waitFor(written % ring);
            write(form, pieces[written++ % ring]);
        }
        // The piece's elements are walked here first: the walk merges the runs and links
        // each element, and the figures are gathered in list order.
        Piece& piece = pieces[filled % ring];
        piece.first = L.Akt;
        piece.firstOfList = filled == 0;
        std::size_t count = 0;
        TElem E;
        while (count < kPieceElements) {
            ElemErtek(L, E);
            addToFigures(gathered, E);
            ++count;
            if (Utolsoe(L)) {
                more = false;
                break;
            }
            Kovre(L);
        }
        piece.count = count;
        threads.hand(filled++ % ring);
        while (written < filled && threads.isReady(written % ring))
            write(form, pieces[written++ % ring]);
    }
    while (written < filled) {
        threads.waitFor(written % ring);
        write(form, pieces[written++ % ring]);
    }
}

void writeList(TLista& L, Figures& gathered, unsigned helpers) {
    ListLines lines;
    writeInPieces(L, gathered, helpers, lines);
}

} // namespace tally

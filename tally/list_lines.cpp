// The list's lines put together on other threads (list_lines.h). The elements go over in
// pieces of a fixed number, a ring of them, so that the memory taken stays small whatever
// the list's length; each piece is written in its turn, once its lines are ready.
#include "tally/list_lines.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "console/console.h"
#include "tally/walk.h"

namespace tally {

namespace {

constexpr std::size_t kPiece = 8192; // elements

// A piece of the list, on a cache line of its own: its lines are put together on another
// thread.
struct alignas(64) Piece {
    TMut first = Sehova; // its first element, linked to the next ones by the walk
    std::size_t count = 0;
    console::DataLines lines;
    bool ready = false;
    bool failed = false; // no room for its lines: written one by one
};

// The piece's lines, walking it with a cursor of its own: a list record over its
// elements, which are read only.
void putTogether(Piece& piece) noexcept {
    console::DataLines lines = std::move(piece.lines); // filled here, then handed back
    lines.size = 0;
    lines.lines = 0;
    lines.widest = 0;
    bool failed = false;
    try {
        TLista view{};
        view.Fej = view.Akt = piece.first;
        view.Db = static_cast<std::int64_t>(piece.count);
        TElem E;
        for (std::size_t i = 0; i < piece.count && !failed; ++i) {
            ElemErtek(view, E);
            char text[kCountsRoom];
            const char* const end = putCounts(text, E);
            failed = !console::addDataLine(lines, Szoveg(E.Varos), shownAs(E.Varos.Kodolas),
                                           {text, static_cast<std::size_t>(end - text)});
            Kovre(view);
        }
    } catch (...) {
        failed = true;
    }
    piece.lines = std::move(lines);
    piece.failed = failed;
}

void write(const Piece& piece) {
    if (!piece.failed && console::writeDataLines(piece.lines)) return;
    TLista view{};
    view.Fej = view.Akt = piece.first;
    TElem E;
    for (std::size_t i = 0; i < piece.count; ++i) {
        ElemErtek(view, E);
        ElemKi(E);
        Kovre(view);
    }
}

// The threads that put the pieces' lines together, stopped and joined however the walk
// ends (a failed write, say).
class Helpers {
  public:
    explicit Helpers(std::vector<Piece>& pieces) : pieces_(pieces) {}
    ~Helpers() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }
    Helpers(const Helpers&) = delete;
    Helpers& operator=(const Helpers&) = delete;

    // As many as the system gives, up to `count`.
    void start(unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            try {
                threads_.emplace_back([this] { run(); });
            } catch (...) {
                break;
            }
        }
    }
    bool any() const { return !threads_.empty(); }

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
            putTogether(pieces_[here]);
            lock.lock();
            pieces_[here].ready = true;
        }
    }
    bool isReady(std::size_t piece) {
        const std::lock_guard lock(mutex_);
        return pieces_[piece].ready;
    }

  private:
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            const std::size_t piece = waiting_.front();
            waiting_.pop_front();
            lock.unlock();
            putTogether(pieces_[piece]);
            lock.lock();
            pieces_[piece].ready = true;
            ready_.notify_all();
        }
    }

    std::vector<Piece>& pieces_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable ready_;
    std::deque<std::size_t> waiting_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

void writeOneByOne(TLista& L, Figures& gathered) {
    walk(L, [&](const TElem& E) {
        ElemKi(E);
        addToFigures(gathered, E);
    });
}

} // namespace

void writeList(TLista& L, Figures& gathered, unsigned helpers) {
    // Threads only for a list of many pieces, and a console that takes lines so.
    if (helpers == 0 || L.Db < static_cast<std::int64_t>(4 * kPiece) ||
        !console::writeDataLines({})) {
        writeOneByOne(L, gathered);
        return;
    }
    std::vector<Piece> pieces;
    try {
        pieces.resize(2 * static_cast<std::size_t>(helpers) + 2);
    } catch (const std::bad_alloc&) {
        writeOneByOne(L, gathered);
        return;
    }
    Helpers threads(pieces);
    threads.start(helpers);
    if (!threads.any()) {
        writeOneByOne(L, gathered);
        return;
    }
    const std::size_t ring = pieces.size();
    std::size_t filled = 0;  // pieces handed over
    std::size_t written = 0; // of them, written
    Elsore(L);               // the list has elements: many pieces of them
    for (bool more = true; more;) {
        if (filled - written == ring) {
            threads.waitFor(written % ring);
            write(pieces[written++ % ring]);
        }
        // The piece's elements are walked here first: the walk merges the runs and links
        // each element, and the figures are gathered in list order.
        Piece& piece = pieces[filled % ring];
        piece.first = L.Akt;
        std::size_t count = 0;
        TElem E;
        while (count < kPiece) {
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
        while (written < filled && threads.isReady(written % ring)) write(pieces[written++ % ring]);
    }
    while (written < filled) {
        threads.waitFor(written % ring);
        write(pieces[written++ % ring]);
    }
}

} // namespace tally

/*
 * Follows request files given to the CNC host until they are settled, and carries result files
 * from the answer folder to the client that asked. add() registers a request, handedOver() opens
 * it to the answer-file checks, and a polling thread then scans for results and outcomes. Both go
 * out as events through the hub; delivery reports come back to settleResult(), which moves the
 * file away and tells the host on the notifier. m_mutex guards the requests and the names in
 * flight, while m_seen is touched by the polling thread alone.
 */
#include "AnswerWatcher.h"

#include "AnsweredRequests.h"
#include "EventHub.h"
#include "MemoryReturn.h"
#include "ServerEnv.h"
#include "ServerUtil.h"
#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orlo {

namespace {

// The host answers a request within a few of its 300 ms ticks; a queue of requests or an
// operator dialog in its GUI thread may hold it up for minutes.
constexpr auto kAnswerWait = std::chrono::minutes(10);
// The host writes the result before it answers the request; it only has to be seen stable in
// two scans.
constexpr auto kResultWait = std::chrono::seconds(10);

// Whole seconds, rounded down, without a unit: kAnswerWait of 10 minutes gives "600".
template <class Duration>
std::string Seconds(Duration duration)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}
// A result file travels inside its event, which a client at gRPC's defaults must be able to take.
constexpr std::uint64_t kMaxResultBytes = kEventContentBytes;

// The host gives its reason for failing a request after the request's first line of the
// ".REP" answer, as a last line "ErrInfo=...".
std::string HostFailure(const std::string& path)
{
    // Only the end of the file is read: for 5000 bytes, reading starts at offset 904. A mark
    // before that point is not found and the reason stays empty.
    static constexpr off_t kTailBytes = 4096;
    static const std::string kMark = "\nErrInfo=";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    struct stat st {};
    std::string tail;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const off_t from = std::max<off_t>(0, st.st_size - kTailBytes);
        tail.resize(static_cast<std::size_t>(st.st_size - from));
        const ssize_t n = pread(fd, tail.data(), tail.size(), from);
        // Cut to what was really read, so that a short read leaves no zero bytes and a failed one
        // leaves an empty text.
        tail.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    close(fd);
    const std::size_t mark = tail.rfind(kMark);
    if (mark == std::string::npos)
        return std::string();
    // The last mark wins, and everything after it counts as the reason, less the trailing line
    // ends.
    std::string reason = tail.substr(mark + kMark.size());
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
        reason.pop_back();
    return ValidUtf8(reason);
}

// Any stat failure counts as absent, a denied access as well as a missing file.
bool Exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Cuts the last suffix only: "part.1.req" becomes "part.1". A name without a dot comes back
// unchanged.
std::string WithoutSuffix(const std::string& name)
{
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

// Starts no thread. The hub, the notifier and the memory helper are held by reference and must
// outlive this object.
CAnswerWatcher::CAnswerWatcher(std::shared_ptr<const CServerEnv> env, CEventHub& hub, CWorkerPool& notifier,
                               CMemoryReturn& memory)
    : m_env(std::move(env))
    , m_hub(hub)
    , m_notifier(notifier)
    , m_memory(memory)
{
}

CAnswerWatcher::~CAnswerWatcher()
{
    stop();
}

// Call once per object: assigning over a thread that is still joinable would terminate the
// process.
void CAnswerWatcher::start()
{
    m_thread = std::thread([this] { run(); });
}

// Waits for a pass in progress to finish, so it must not be called on the polling thread. A second
// call is harmless, since the thread is no longer joinable.
void CAnswerWatcher::stop()
{
    {
        // Set under the mutex so that the change cannot slip in between run()'s check of the flag
        // and its wait, which would then last a full interval.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::uint64_t CAnswerWatcher::add(CRequest request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::uint64_t id = m_nextId++;
    CEntry entry;
    entry.request = std::move(request);
    // A request that names no result file has none to wait for, so it settles as soon as the
    // host's answer is seen.
    entry.resultSent = entry.request.resultFileName.empty();
    entry.since = std::chrono::steady_clock::now();
    m_requests.emplace(id, std::move(entry));
    return id;
}

// Before this call checkOutcomes() ignores the request's files: a request file not yet in place
// would look like one the host has already dealt with. An id already settled or removed is
// ignored.
void CAnswerWatcher::handedOver(std::uint64_t id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_requests.find(id);
    if (found != m_requests.end())
        found->second.handedOver = true;
}

void CAnswerWatcher::remove(std::uint64_t id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.erase(id);
}

void CAnswerWatcher::run()
{
    // Read once, so the interval stays the same for the life of the thread.
    const auto interval = std::chrono::milliseconds(m_env->settings().answerPollMs());
    auto nextPrune = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopped) {
        // The pass runs unlocked because the scans take the same non-recursive mutex themselves.
        lock.unlock();
        if (std::chrono::steady_clock::now() >= nextPrune) {
            const CServerSettings& settings = m_env->settings();
            CAnsweredRequests::prune(m_env->requestDir(), settings.requestKeepCount(), settings.requestKeepDays(),
                                     m_env->log());
            nextPrune = std::chrono::steady_clock::now() + CAnsweredRequests::kPruneInterval;
        }
        // Results are scanned before outcomes, so a result picked up in this pass is published
        // ahead of its request's final state.
        scanAnswers();
        checkOutcomes();
        m_memory.tick();
        lock.lock();
        m_wake.wait_for(lock, interval, [this] { return m_stopped; });
    }
}

// The caller holds m_mutex. Returns 0 when no request is waiting for this file.
std::uint64_t CAnswerWatcher::ownerOfLocked(const std::string& name) const
{
    // The name the request asked for wins; a result named like the request
    // file itself is its answer too.
    for (const auto& [id, entry] : m_requests) {
        if (!entry.resultSent && EqualsIgnoreCase(entry.request.resultFileName, name))
            return id;
    }
    for (const auto& [id, entry] : m_requests) {
        if (entry.request.resultFileName.empty() && !entry.resultSent
            && EqualsIgnoreCase(WithoutSuffix(entry.request.clientFileName), WithoutSuffix(name)))
            return id;
    }
    return 0;
}

void CAnswerWatcher::scanAnswers()
{
    const std::string& folder = m_env->answerDir();
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::map<std::string, CSeen> seenNow;
    std::vector<std::string> stable;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st {};
        if (name.empty() || name[0] == '.' || stat((folder + "/" + name).c_str(), &st) != 0
            || !S_ISREG(st.st_mode))
            continue;
        const CSeen now {static_cast<std::int64_t>(st.st_size),
                         static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
        // A file is taken once it looked the same in two scans: the host may
        // still be writing it.
        auto before = m_seen.find(name);
        if (before != m_seen.end() && before->second.size == now.size && before->second.mtimeNs == now.mtimeNs)
            stable.push_back(name);
        // A file that read 100, 300 and 300 bytes in three scans is taken in the third, provided
        // its time did not change between the last two.
        seenNow[name] = now;
    }
    closedir(dir);
    // Replacing the whole map forgets files that have gone, so a name that comes back must again
    // be seen twice.
    m_seen.swap(seenNow);

    for (const std::string& name : stable) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Already being delivered; the file stays in the folder until settleResult() moves it.
        if (m_inFlight.count(name))
            continue;
        const std::uint64_t id = ownerOfLocked(name);
        if (id == 0) {
            lock.unlock();
            std::string errInfo;
            m_env->log().warning("Result file without a waiting request set aside. ResultFile=" + name);
            if (!MoveIntoFolder(folder + "/" + name, folder + "/unsent", errInfo))
                m_env->log().error("Cannot set result file aside. ErrInfo=" + errInfo);
            continue;
        }
        CEntry& entry = m_requests[id];
        // Means taken up for delivery, not delivered. It stays set if delivery fails, so no second
        // file is matched to this request.
        entry.resultSent = true;
        // Copied because the entry may be erased once the lock is released.
        const CRequest request = entry.request;
        m_inFlight.insert(name);
        // Must come before deliverResult(), which may call settleResult() on this thread, and that
        // locks m_mutex again.
        lock.unlock();
        deliverResult(name, id, request);
    }
}

void CAnswerWatcher::deliverResult(const std::string& name, std::uint64_t id, const CRequest& request)
{
    const std::string path = m_env->answerDir() + "/" + name;
    std::string content;
    std::string errInfo;
    if (!ReadWholeFile(path, kMaxResultBytes, content, errInfo)) {
        m_env->log().error("Cannot read result file. ErrInfo=" + errInfo);
        settleResult(path, request.peer, false);
        return;
    }
    auto event = std::make_shared<COutEvent>();
    orlo::v1::ResultFile* result = event->message.mutable_result_file();
    result->set_request_id(id);
    result->set_request_file_name(request.clientFileName);
    result->set_name(ValidUtf8(name));
    // Taken before the content is moved out on the next line.
    result->set_size(content.size());
    result->set_content(std::move(content));
    event->targetPeer = request.peer;
    event->targetClientId = request.clientId;
    // Shared by the delivery callback and the check after publish(), so the file is settled once,
    // by whichever reports first. The callback also captures this object, which must outlive the
    // event.
    auto settled = std::make_shared<std::atomic<bool>>(false);
    event->onDelivery = [this, path, settled](const std::string& peer, bool delivered) {
        if (!settled->exchange(true))
            settleResult(path, peer, delivered);
    };
    if (m_hub.publish(event) == 0 && !settled->exchange(true))
        settleResult(path, request.peer, false);
}

void CAnswerWatcher::settleResult(const std::string& path, const std::string& peer, bool delivered)
{
    // Runs on the notifier so that the host hears of results in order and
    // never on a gRPC thread; the file leaves the answer folder either way.
    auto env = m_env;
    const std::string name = FileNameOf(path);
    // The task holds its own reference to the environment, not to this object. When the notifier
    // refuses it, the log line says HostNotTold=1.
    const bool posted = m_notifier.post([env, path, peer, delivered] {
        env->callbacks().sendResultFile(peer, path, delivered);
    }) == CWorkerPool::Admission::Accepted;
    std::string errInfo;
    const std::string target = m_env->answerDir() + (delivered ? "/sent" : "/unsent");
    if (!MoveIntoFolder(path, target, errInfo))
        m_env->log().error("Cannot move result file. ErrInfo=" + errInfo);
    m_env->log().write(delivered ? CServerLog::Level::Info : CServerLog::Level::Error,
                       std::string(delivered ? "Result file sent." : "Result file not sent.") + " Peer="
                           + peer + ", ResultFile=" + name + (posted ? "" : ", HostNotTold=1"));
    std::lock_guard<std::mutex> lock(m_mutex);
    // Released only after the move; earlier, a scan could find the file still there and take it
    // for one without a waiting request.
    m_inFlight.erase(name);
}

// Returns true once the request is finished, with the outcome filled in; the caller holds m_mutex
// and erases the entry. The wait for an answer counts from add(), the wait for a result from the
// moment the answer was seen.
bool CAnswerWatcher::settledLocked(std::uint64_t id, CEntry& entry, std::chrono::steady_clock::time_point now,
                                  COutcome& outcome)
{
    outcome = {id, entry.request, false, std::string()};
    if (!entry.outcomeSeen) {
        if (now - entry.since <= kAnswerWait)
            return false;
        outcome.errInfo = "No answer from the CNC side within " + Seconds(kAnswerWait) + " s";
        return true;
    }
    // A failed request settles at once, without waiting for its result; a successful one needs its
    // result taken up first.
    if (!entry.succeeded || entry.resultSent) {
        outcome.succeeded = entry.succeeded;
        outcome.errInfo = entry.failure;
        return true;
    }
    if (now - entry.outcomeAt <= kResultWait)
        return false;
    // A result arriving after this is set aside as one without a waiting request.
    outcome.errInfo = "The CNC side wrote no result file " + entry.request.resultFileName + " within "
        + Seconds(kResultWait) + " s";
    return true;
}

void CAnswerWatcher::checkOutcomes()
{
    std::vector<COutcome> outcomes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = m_requests.begin(); it != m_requests.end();) {
            CEntry& entry = it->second;
            if (entry.handedOver && !entry.outcomeSeen) {
                // For "in/7.req" the base is "in/7": "in/7.REP" means failed, while "in/7.REC", or
                // no request file left at all, means succeeded. A ".REP" wins over a ".REC".
                const std::string base = WithoutSuffix(entry.request.receivedPath);
                const bool failed = Exists(base + ".REP");
                const bool kept = Exists(base + ".REC");
                const bool waiting = Exists(base + ".req") || Exists(entry.request.receivedPath);
                if (failed || kept || !waiting) {
                    entry.outcomeSeen = true;
                    entry.succeeded = !failed;
                    entry.outcomeAt = now;
                    if (failed)
                        entry.failure = HostFailure(base + ".REP");
                }
            }
            COutcome outcome;
            if (settledLocked(it->first, entry, now, outcome)) {
                outcomes.push_back(std::move(outcome));
                it = m_requests.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Published after the lock is released, so that sending and logging do not hold up add() and
    // the other callers.
    for (const COutcome& outcome : outcomes)
        publishOutcome(outcome);
}

void CAnswerWatcher::publishOutcome(const COutcome& outcome)
{
    auto event = std::make_shared<COutEvent>();
    orlo::v1::RequestState* state = event->message.mutable_request_state();
    state->set_request_id(outcome.id);
    state->set_request_file_name(outcome.request.clientFileName);
    state->set_state(outcome.succeeded ? orlo::v1::RequestState::STATE_SUCCEEDED
                                       : orlo::v1::RequestState::STATE_FAILED);
    state->set_err_info(outcome.errInfo);
    event->targetPeer = outcome.request.peer;
    event->targetClientId = outcome.request.clientId;
    // The count is not checked: a final state that no subscriber takes is logged below but not
    // sent again from here.
    m_hub.publish(event);
    const std::string text = std::string("Request answered. Peer=") + outcome.request.peer
        + ", ReqFile=" + outcome.request.clientFileName + (outcome.succeeded ? ", State=succeeded" : ", State=failed");
    if (outcome.errInfo.empty())
        m_env->log().info(text);
    else
        m_env->log().warning(text + ", ErrInfo=" + outcome.errInfo);
}

} // namespace orlo

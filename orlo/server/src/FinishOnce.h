#pragma once

#include <grpcpp/support/status.h>

#include <functional>
#include <mutex>

namespace orlo {

// Ends a call exactly once, whoever comes first: the worker with the host's
// answer or gRPC reporting the call cancelled. The loser does nothing, so a
// late answer never touches a call that gRPC has already freed.
class CFinishOnce final {
public:
    using Finish = std::function<void(const grpc::Status&)>;

    explicit CFinishOnce(Finish finish)
        : m_finish(std::move(finish))
    {
    }

    // fill runs first, under the guard, only when this call wins.
    bool finish(const grpc::Status& status, const std::function<void()>& fill = {})
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_done)
                return false;
            if (fill)
                fill();
            m_done = true;
        }
        m_finish(status);
        return true;
    }

    bool done() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_done;
    }

private:
    const Finish m_finish;
    mutable std::mutex m_mutex;
    bool m_done = false; // guarded by m_mutex
};

} // namespace orlo

/*
 * Runs search-index updates one at a time on a worker thread that lives only while there is work.
 * Adding an id starts a worker if none is running; the worker takes ids from the front until the
 * queue is empty, and waiting blocks until then. One mutex guards the queue, the flag and the
 * thread handle.
 */
#include "U_CD_Index_Update.h"

#include "search/U_CD_Search_Index_File.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace zavrin {

namespace {

class TIndex_Updates {
public:
    ~TIndex_Updates() { Wait(); }

    void Add(int32_t disk_id) {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(disk_id);
        if (m_running) return;
        // The last worker has said it is done: joining it takes no time.
        if (m_worker.joinable()) m_worker.join();
        m_running = true;
        m_worker = std::thread([this] { Run(); });
    }

    void Wait() {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_running; });
        if (m_worker.joinable()) m_worker.join();
    }

private:
    void Run() {
        for (;;) {
            int32_t disk_id;
            {
                std::lock_guard lock(m_mutex);
                if (m_queue.empty()) {
                    // Cleared under the lock that found the queue empty, so an id added afterwards
                    // sees no worker and starts one.
                    m_running = false;
                    m_idle.notify_all();
                    return;
                }
                disk_id = m_queue.front();
                m_queue.pop_front();
            }
            try {
                // Runs without the lock, so Add can queue more disks meanwhile.
                search_index::Update_Disk_Index(disk_id);
            } catch (const std::exception&) {
                // The next search makes it.
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::deque<int32_t> m_queue;
    std::thread m_worker;
    bool m_running = false;
};

TIndex_Updates& Updates() {
    static TIndex_Updates updates;
    return updates;
}

} // namespace

void Update_Index_Later(int32_t disk_id) {
    Updates().Add(disk_id);
}

void Wait_For_Index_Updates() {
    Updates().Wait();
}

} // namespace zavrin

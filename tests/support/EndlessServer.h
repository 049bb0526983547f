#pragma once

#include <QString>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

// A hostile server on loopback that never stops sending, on a thread of its
// own so a test may block on the launcher meanwhile. Any path below
//   /chunked/  answers a chunked body without end,
//   /announced/  announces 3 GB and sends as fast as it is read,
//   /trickle/  sends one byte every 50 ms, never stalling long enough to time out,
//   /signature/  answers a short manifest, and its signature (….minisig) without end.
class EndlessServer
{
public:
    EndlessServer()
    {
        m_server.Get(R"(/chunked/.*)", [this](const httplib::Request &, httplib::Response &res) {
            res.set_chunked_content_provider("text/xml", [this](size_t, httplib::DataSink &sink) {
                return send(sink, block());
            });
        });
        m_server.Get(R"(/announced/.*)", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content_provider(
                size_t(3) << 30, "text/xml",
                [this](size_t, size_t, httplib::DataSink &sink) { return send(sink, block()); });
        });
        m_server.Get(R"(/trickle/.*)", [this](const httplib::Request &, httplib::Response &res) {
            res.set_chunked_content_provider("text/xml", [this](size_t, httplib::DataSink &sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return send(sink, std::string(" "));
            });
        });
        m_server.Get(R"(/signature/.*\.minisig)", [this](const httplib::Request &,
                                                         httplib::Response &res) {
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink &sink) {
                return send(sink, block());
            });
        });
        m_server.Get(R"(/signature/.*)", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("<filelist></filelist>", "text/xml");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        for (int i = 0; i < 500 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    ~EndlessServer()
    {
        m_stopping = true;
        m_server.stop();
        m_thread.join();
    }

    // "http://127.0.0.1:port/<kind>"
    QString base(const char *kind) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(QLatin1String(kind));
    }
    long long bytesSent() const { return m_sent; }

private:
    static const std::string &block()
    {
        static const std::string text = "<filelist>" + std::string(64 * 1024 - 10, ' ');
        return text;
    }

    bool send(httplib::DataSink &sink, const std::string &data)
    {
        if (m_stopping || !sink.write(data.data(), data.size()))
            return false;
        m_sent += (long long)data.size();
        return true;
    }

    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<long long> m_sent{0};
};

/*
 * Counts what the server does and renders it as Prometheus text. Labelled counters and latencies
 * live in maps under mutex_, where a series appears with its first event; the plain counters and
 * gauges are atomics, updated without the lock. Render reads both kinds into one text.
 */
#include "Metrics.h"

#include <cstdio>
#include <sstream>

namespace lb {

namespace {

// Nine significant digits without trailing zeros, so the bucket bounds come out as "0.0005" and
// "5".
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The two lines the format wants once before a metric's samples; they are written even when a map
// is still empty.
void Header(std::ostringstream& out, const char* name, const char* type, const char* help) {
    out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
}

}  // namespace

void Metrics::Request(const std::string& route, int status, double seconds) {
    std::lock_guard lock(mutex_);
    ++requests_[{route, status}];
    Latency& l = latency_[route];
    // Buckets are cumulative, as the format requires: a request of 0.003 s is counted under 0.005
    // and each larger bound, nine in all. One of 7 s fits none of them and shows only in total.
    for (size_t i = 0; i < kBuckets.size(); ++i) {
        if (seconds <= kBuckets[i]) ++l.counts[i];
    }
    ++l.total;
    l.sum += seconds;
}

void Metrics::Refused(const std::string& limit) {
    std::lock_guard lock(mutex_);
    ++refused_[limit];
}

void Metrics::ConnectionTurnedAway(const std::string& reason) {
    std::lock_guard lock(mutex_);
    ++turnedAway_[reason];
}

std::string Metrics::Render() const {
    std::ostringstream out;
    // Held for the whole rendering, so the maps agree with one another, and Request waits
    // meanwhile. The atomics are loaded one by one and may be a moment apart.
    std::lock_guard lock(mutex_);
    Header(out, "leaderboard_requests_total", "counter", "Requests answered, by route and status.");
    // Label values go out unescaped, here and below, so routes, limits and reasons must hold no
    // quote, backslash or newline.
    for (const auto& [key, count] : requests_) {
        out << "leaderboard_requests_total{route=\"" << key.first << "\",status=\"" << key.second
            << "\"} " << count << '\n';
    }
    Header(out, "leaderboard_request_duration_seconds", "histogram",
           "Time from a request's last byte read to its answer written, by route.");
    for (const auto& [route, l] : latency_) {
        const std::string labels = "route=\"" + route + "\"";
        for (size_t i = 0; i < kBuckets.size(); ++i) {
            out << "leaderboard_request_duration_seconds_bucket{" << labels << ",le=\""
                << Number(kBuckets[i]) << "\"} " << l.counts[i] << '\n';
        }
        // The +Inf bucket takes every request, so it must equal the _count sample; both come from
        // total.
        out << "leaderboard_request_duration_seconds_bucket{" << labels << ",le=\"+Inf\"} "
            << l.total << '\n';
        out << "leaderboard_request_duration_seconds_sum{" << labels << "} " << Number(l.sum)
            << '\n';
        out << "leaderboard_request_duration_seconds_count{" << labels << "} " << l.total << '\n';
    }
    Header(out, "leaderboard_rate_limited_total", "counter", "Requests refused by a rate limit.");
    for (const auto& [limit, count] : refused_) {
        out << "leaderboard_rate_limited_total{limit=\"" << limit << "\"} " << count << '\n';
    }
    Header(out, "leaderboard_connections_turned_away_total", "counter",
           "Connections closed at once for a connection cap.");
    for (const auto& [reason, count] : turnedAway_) {
        out << "leaderboard_connections_turned_away_total{cap=\"" << reason << "\"} " << count
            << '\n';
    }
    Header(out, "leaderboard_store_failures_total", "counter", "Store calls that failed.");
    out << "leaderboard_store_failures_total " << storeFailures_.load() << '\n';
    Header(out, "leaderboard_requests_in_flight", "gauge", "Requests being answered.");
    out << "leaderboard_requests_in_flight " << inFlight_.load() << '\n';
    Header(out, "leaderboard_records_being_read", "gauge", "Rounds' records being received.");
    out << "leaderboard_records_being_read " << recordsRead_.load() << '\n';
    Header(out, "leaderboard_open_connections", "gauge", "Client connections open.");
    out << "leaderboard_open_connections " << open_.load() << '\n';
    Header(out, "leaderboard_draining", "gauge", "1 once a stop has begun.");
    out << "leaderboard_draining " << (draining_.load() ? 1 : 0) << '\n';
    return out.str();
}

}  // namespace lb

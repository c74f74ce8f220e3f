#include "firebird/kxFbService.h"

#include "firebird/detail/kxFbApi.h"
#include "firebird/detail/kxFbServiceLines.h"
#include "firebird/kxFbClient.h"
#include "platform/kxThreads.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace kx::fb {
namespace {

static_assert(spb::kActionBackup == isc_action_svc_backup && spb::kActionRestore == isc_action_svc_restore &&
              spb::kActionRepair == isc_action_svc_repair);
static_assert(spb::kDatabaseName == isc_spb_dbname && spb::kVerbose == isc_spb_verbose &&
              spb::kOptions == isc_spb_options && spb::kBackupFile == isc_spb_bkp_file);
static_assert(spb::kRestoreBuffers == isc_spb_res_buffers && spb::kRestorePageSize == isc_spb_res_page_size &&
              spb::kRestoreFixFssData == isc_spb_res_fix_fss_data &&
              spb::kRestoreFixFssMetadata == isc_spb_res_fix_fss_metadata);

constexpr std::chrono::milliseconds kThreadsSteadyFor{50};
constexpr std::chrono::milliseconds kThreadsSettleLimit{10000};
constexpr std::chrono::milliseconds kBusyRetryPause{10};
constexpr std::chrono::milliseconds kBusyWaitLimit{10000};

// Room for one output line; the service writes lines far shorter.
constexpr std::size_t kAnswerSize = 16384;
// The wait for a line when the caller set none: long enough that the wait costs nothing.
constexpr std::chrono::seconds kLongWait{60};
// How long to wait before asking a running action for output again when it had none.
constexpr std::chrono::milliseconds kRunningPoll{20};

void AppendShortItem(std::string& block, char tag, const std::string& value) {
    if (value.size() > 255) throw std::invalid_argument("Service parameter too long");
    block += tag;
    block += static_cast<char>(value.size());
    block += value;
}

}  // namespace

ServiceRequest::ServiceRequest(std::uint8_t action) : bytes_(1, static_cast<char>(action)) {}

ServiceRequest& ServiceRequest::AddText(std::uint8_t item, std::string_view value) {
    if (value.size() > 0xFFFF) throw std::invalid_argument("Service parameter too long");
    bytes_ += static_cast<char>(item);
    AppendPortableInteger(bytes_, static_cast<std::int64_t>(value.size()), 2);
    bytes_ += value;
    return *this;
}

ServiceRequest& ServiceRequest::AddInteger(std::uint8_t item, std::uint32_t value) {
    bytes_ += static_cast<char>(item);
    AppendPortableInteger(bytes_, value, 4);
    return *this;
}

ServiceRequest& ServiceRequest::AddFlag(std::uint8_t item) {
    bytes_ += static_cast<char>(item);
    return *this;
}

ServiceRequest& ServiceRequest::AddByte(std::uint8_t item, std::uint8_t value) {
    bytes_ += static_cast<char>(item);
    bytes_ += static_cast<char>(value);
    return *this;
}

struct Service::Impl {
    explicit Impl(Client& owner) : client(owner) {}

    isc_svc_handle* AttachedHandle() {
        if (!client.IsLoaded() || handle == 0) throw std::runtime_error("Service manager not attached");
        return &handle;
    }

    Client& client;
    isc_svc_handle handle = 0;
    /// Started, and its end not yet reported.
    bool actionRunning = false;
    ServiceLines lines;
};

Service::Service(Client& client) : impl_(std::make_unique<Impl>(client)) {}

Service::~Service() {
    try {
        Detach();
    } catch (const std::exception&) {
        // A destructor cannot report; the library's shutdown ends the attachment.
    }
}

void Service::Attach(const std::string& userName, const std::string& password,
                     const std::string& serviceName) {
    if (IsAttached()) throw std::runtime_error("Service manager already attached");
    const Api& api = impl_->client.GetApi();
    std::string parameters{isc_spb_version, isc_spb_current_version};
    AppendShortItem(parameters, isc_spb_user_name, userName);
    AppendShortItem(parameters, isc_spb_password, password);
    Status status;
    impl_->handle = 0;
    const std::string reference = impl_->client.Reference(serviceName);
    api.service_attach(status.vector, 0, reference.c_str(), &impl_->handle,
                       static_cast<unsigned short>(parameters.size()), parameters.data());
    Check(api, status);
}

void Service::Start(const ServiceRequest& request) {
    const Api& api = impl_->client.GetApi();
    const std::string& bytes = request.Bytes();
    const auto deadline = std::chrono::steady_clock::now() + kBusyWaitLimit;
    for (;;) {
        Status status;
        api.service_start(status.vector, impl_->AttachedHandle(), nullptr,
                          static_cast<unsigned short>(bytes.size()), bytes.data());
        // An action that has reported its end may still be cleaning up (a failed restore drops its target);
        // the attachment is busy until it has finished.
        const bool previousEnding = status.Code() == isc_svc_in_use && !impl_->actionRunning;
        if (previousEnding && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kBusyRetryPause);
            continue;
        }
        Check(api, status);
        impl_->actionRunning = true;
        impl_->lines.Clear();
        return;
    }
}

std::optional<std::string> Service::NextLine() {
    for (;;) {
        std::optional<std::string> line = NextLine(kLongWait);
        if (!line || !line->empty()) return line;
    }
}

std::optional<std::string> Service::NextLine(std::chrono::seconds wait) {
    const Api& api = impl_->client.GetApi();
    // A send item carries its length, as the request's text items do.
    std::string limit{isc_info_svc_timeout};
    AppendPortableInteger(limit, 4, 2);
    AppendPortableInteger(limit, wait.count(), 4);
    const char request[] = {isc_info_svc_line};
    std::string answer(kAnswerSize, '\0');
    Status status;
    api.service_query(status.vector, impl_->AttachedHandle(), nullptr,
                      static_cast<unsigned short>(limit.size()), limit.data(), sizeof request, request,
                      static_cast<unsigned short>(answer.size()), answer.data());
    if (status.Failed()) impl_->actionRunning = false;
    Check(api, status);
    const std::size_t length = answer[0] == isc_info_svc_line
                                   ? static_cast<std::uint16_t>(PortableInteger(answer.data() + 1, 2))
                                   : std::uint16_t{0};
    if (length > 0) {
        // A wait that ran out in the middle of a line gives its start, and says so after it.
        const bool lineEnded = answer[3 + length] != isc_info_svc_timeout;
        return impl_->lines.Take(std::string_view(answer).substr(3, length), lineEnded)
            .value_or(std::string());
    }
    // No line within the wait, or one while the action still writes (a long verbose restore shows it): only
    // the action's end ends the output, and with it a last line that had no line end.
    if (ActionStillRunning()) return std::string();
    impl_->actionRunning = false;
    return impl_->lines.Rest();
}

bool Service::ActionStillRunning() {
    const Api& api = impl_->client.GetApi();
    const char request[] = {isc_info_svc_running};
    char answer[16] = {};
    Status status;
    api.service_query(status.vector, impl_->AttachedHandle(), nullptr, 0, nullptr, sizeof request, request,
                      sizeof answer, answer);
    Check(api, status);
    if (answer[0] != isc_info_svc_running) return false;
    if (PortableInteger(answer + 1, 4) == 0) return false;
    std::this_thread::sleep_for(kRunningPoll);
    return true;
}

std::string Service::ServerRootDirectory() {
    const Api& api = impl_->client.GetApi();
    const char request[] = {isc_info_svc_get_env};
    std::string answer(kAnswerSize, '\0');
    Status status;
    api.service_query(status.vector, impl_->AttachedHandle(), nullptr, 0, nullptr, sizeof request, request,
                      static_cast<unsigned short>(answer.size()), answer.data());
    Check(api, status);
    if (answer[0] != isc_info_svc_get_env) return "";
    const auto length = static_cast<std::uint16_t>(PortableInteger(answer.data() + 1, 2));
    return answer.substr(3, length);
}

std::vector<std::string> Service::ReadOutput() {
    std::vector<std::string> lines;
    while (auto line = NextLine()) lines.push_back(std::move(*line));
    return lines;
}

void Service::Detach() {
    if (!IsAttached()) {
        impl_->handle = 0;
        return;
    }
    const Api& api = impl_->client.GetApi();
    // The thread that ran the action may still be ending; detaching under it can crash the process later.
    platform::WaitForSteadyThreadCount(kThreadsSteadyFor, kThreadsSettleLimit);
    Status status;
    api.service_detach(status.vector, &impl_->handle);
    Check(api, status);
    impl_->handle = 0;
}

bool Service::IsAttached() const { return impl_->handle != 0 && impl_->client.IsLoaded(); }

}  // namespace kx::fb

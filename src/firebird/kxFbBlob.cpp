/*
 * Reads and writes whole BLOBs through the client's segment calls. OpenBlob holds the handle for
 * one operation. ReadBlob and WriteBlob open or create the BLOB through it, loop over segments,
 * then call Close; an exception before that leaves the handle for the destructor to cancel. The
 * BlobContext's database and transaction handles must stay valid for the whole call.
 */
#include "firebird/detail/kxFbBlob.h"

#include <algorithm>

namespace kx::fb {
namespace {

// Segments are limited by their 16-bit length.
constexpr std::size_t kSegmentSize = 32768;

// An open BLOB that is closed (when read) or cancelled (when writing failed) in every case.
class OpenBlob {
public:
    explicit OpenBlob(const BlobContext& context) : context_(context) {}
    // A handle still set here means Close was never reached or failed; cancelling it discards the
    // BLOB, and its errors are ignored.
    ~OpenBlob() {
        if (!handle_) return;
        Status ignored;
        context_.api.cancel_blob(ignored.vector, &handle_);
    }
    OpenBlob(const OpenBlob&) = delete;
    OpenBlob& operator=(const OpenBlob&) = delete;

    isc_blob_handle* Handle() { return &handle_; }
    void Check(const Status& status) const { kx::fb::Check(context_.api, status, &context_.charset); }
    void Close() {
        Status status;
        context_.api.close_blob(status.vector, &handle_);
        Check(status);
        // Cleared only after Check succeeds, so a failed close leaves the handle for the
        // destructor.
        handle_ = 0;
    }

private:
    // Held by reference, so the context must outlive this object.
    const BlobContext& context_;
    isc_blob_handle handle_ = 0;
};

}  // namespace

std::string ReadBlob(const BlobContext& context, ISC_QUAD id) {
    OpenBlob blob(context);
    Status status;
    context.api.open_blob2(status.vector, context.database, context.transaction, blob.Handle(), &id, 0,
                           nullptr);
    blob.Check(status);
    std::string content;
    char segment[kSegmentSize];
    for (;;) {
        unsigned short length = 0;
        // length receives the number of bytes actually placed in segment.
        context.api.get_segment(status.vector, blob.Handle(), &length, sizeof segment, segment);
        // A partial segment (isc_segment) is data too; the buffer was simply smaller than the segment.
        if (status.Code() == isc_segstr_eof) break;
        if (status.Code() != isc_segment) blob.Check(status);
        content.append(segment, length);
    }
    blob.Close();
    return content;
}

ISC_QUAD WriteBlob(const BlobContext& context, std::string_view content) {
    OpenBlob blob(context);
    ISC_QUAD id{};
    Status status;
    context.api.create_blob2(status.vector, context.database, context.transaction, blob.Handle(), &id, 0,
                             nullptr);
    blob.Check(status);
    // Empty content writes no segment and still returns the id of an empty BLOB.
    for (std::size_t offset = 0; offset < content.size(); offset += kSegmentSize) {
        const std::size_t length = std::min(kSegmentSize, content.size() - offset);
        context.api.put_segment(status.vector, blob.Handle(), static_cast<unsigned short>(length),
                                content.data() + offset);
        blob.Check(status);
    }
    blob.Close();
    // Returns the id that create_blob2 filled in, and only once the close has succeeded.
    return id;
}

}  // namespace kx::fb

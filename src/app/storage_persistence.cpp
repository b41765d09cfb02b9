#include <string>

#include "app/exam_app.h"
#include "storage/activity_log.h"
#include "storage/app_config.h"
#include "storage/atomic_file.h"
#include "storage/data_paths.h"

namespace tavrosel::app {
namespace {

class StoragePersistence final : public Persistence {
public:
    Status save_config(const storage::AppConfig& config) override {
        return storage::save_config(config);
    }
    void log_activity(std::string_view category, std::string_view message) override {
        storage::log_activity(category, message);
    }
    void remove_active_session() override {
        // The path is built anew for each call, and the caller learns nothing of the outcome.
        storage::remove_file(storage::machine_dir() + "/active_session.json");
    }
};

} // namespace

std::unique_ptr<Persistence> storage_persistence() {
    return std::make_unique<StoragePersistence>();
}

} // namespace tavrosel::app

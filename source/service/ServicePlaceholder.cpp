// The service client lives here; this file keeps the library non-empty until it does.
namespace kivra_service_detail {
int placeholder = 0;
}

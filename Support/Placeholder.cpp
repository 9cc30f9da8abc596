// The support library's sources join this folder one unit at a time; this unit keeps the
// library non-empty until the first of them lands.
namespace zv_support_detail {
int placeholder = 0;
}

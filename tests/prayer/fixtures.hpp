// Answers shaped like the prayer-times service's, for the tests.
#pragma once

namespace vt::prayer::testdata {

// A whole answer as the service sends it: more timings than the five
// prayers, in the service's own order, and many members nobody reads.
inline constexpr const char* kDubaiAnswer =
    R"J({"code":200,"status":"OK","data":{"timings":{"Fajr":"05:12","Sunrise":"06:28","Dhuhr":"12:22","Asr":"15:47 (+04)","Sunset":"18:16","Maghrib":"18:16","Isha":"19:31","Imsak":"05:02","Midnight":"00:22","Firstthird":"22:20","Lastthird":"02:24"},"date":{"readable":"14 Mar 2026","timestamp":"1773460800","hijri":{"date":"24-09-1447","format":"DD-MM-YYYY","day":"24","weekday":{"en":"Al Sabt","ar":"\u0627\u0644\u0633\u0628\u062a"},"month":{"number":9,"en":"Rama\u1e0d\u0101n","days":30},"year":"1447","designation":{"abbreviated":"AH","expanded":"Anno Hegirae"},"holidays":[],"method":"UAQ"},"gregorian":{"date":"14-03-2026","format":"DD-MM-YYYY","day":"14","weekday":{"en":"Saturday"},"month":{"number":3,"en":"March"},"year":"2026","lunarSighting":false}},"meta":{"latitude":25.2048493,"longitude":55.2707828,"timezone":"Asia/Dubai","method":{"id":2,"name":"Islamic Society of North America (ISNA)","params":{"Fajr":15,"Isha":15}},"school":"STANDARD","offset":{"Imsak":0,"Fajr":0}}}}
)J";

}  // namespace vt::prayer::testdata

import { PrayerTimesPage } from "./prayer-times-page";

export default function Page() {
  return <PrayerTimesPage />;
}

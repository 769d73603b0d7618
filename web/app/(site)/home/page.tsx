import HomePage from "./home-page";

export default function Page() {
  return (
    <section className="flex min-h-0 flex-1 flex-col">
      <HomePage />
    </section>
  );
}

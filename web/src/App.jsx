// Placeholder until the page lands.
export default function App() {
  return <div className="app">Kelvadra</div>;
}

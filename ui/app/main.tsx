import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

function App() {
  return (
    <main data-testid="product-name" style={{ padding: 32, fontSize: 28 }}>
      Velmora画布
    </main>
  );
}

const mount = document.getElementById('root');
if (mount) {
  document.documentElement.dataset.moduleReady = 'true';
  createRoot(mount).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

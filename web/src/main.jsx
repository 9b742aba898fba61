import { createRoot } from 'react-dom/client';
import App from './App.jsx';
import './styles.css';
import { giveTurnsWayToInput } from './lib/compression/pageTurns.js';

giveTurnsWayToInput(window);
createRoot(document.getElementById('root')).render(<App />);

// Prelude for soak_host, run before visit-routes.js (--prelude no-css-motion.js --prelude
// visit-routes.js): CSS animations and transitions off (a style sheet appended to the head
// before the first visits).
const noMotion = document.createElement('style');
noMotion.textContent = '*, *::before, *::after { animation: none !important; transition: none !important; }';
document.head.append(noMotion);

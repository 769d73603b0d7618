// Prelude for soak_host, run before visit-routes.js (--prelude no-scroll-lock.js --prelude
// visit-routes.js): the page's scroll locks without effect. The route spinner's lock fixes the body
// in place and hides the overflow of the root and the body for every navigation; a style sheet
// with !important keeps both as they are.
const noLock = document.createElement('style');
noLock.textContent = 'html, body { overflow: visible !important; position: static !important; width: auto !important; }';
document.head.append(noLock);

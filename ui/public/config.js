// Runtime settings of this deployment. Keys read by the page:
//   ANALYTICS_GA4_ID   Google Analytics 4 measurement id (off when empty)
//   ANALYTICS_BAIDU_ID Baidu Tongji site id (off when empty)
window.__RUNTIME_CONFIG__ = window.__RUNTIME_CONFIG__ || {};

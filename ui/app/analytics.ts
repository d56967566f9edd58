import { readRuntimeSetting } from './runtimeConfig';

declare global {
  interface Window {
    dataLayer?: unknown[];
    gtag?: (...args: unknown[]) => void;
    _hmt?: unknown[];
  }
}

// The vendors' published loader endpoints.
const ga4LoaderUrl = 'https://www.googletagmanager.com/gtag/js';
const baiduLoaderUrl = 'https://hm.baidu.com/hm.js';

export interface AnalyticsIds {
  ga4Id: string;
  baiduId: string;
}

export function readAnalyticsIds(): AnalyticsIds {
  return { ga4Id: readRuntimeSetting('ANALYTICS_GA4_ID'), baiduId: readRuntimeSetting('ANALYTICS_BAIDU_ID') };
}

function addLoader(src: string): void {
  const script = document.createElement('script');
  script.async = true;
  script.src = src;
  document.head.appendChild(script);
}

export function createAnalytics({ ga4Id, baiduId }: AnalyticsIds) {
  let started = false;
  const loaded = { ga4: false, baidu: false };

  function start(): void {
    if (started) return;
    started = true;
    if (ga4Id) {
      try {
        window.dataLayer = window.dataLayer ?? [];
        const layer = window.dataLayer;
        window.gtag = function gtag() {
          // eslint-disable-next-line prefer-rest-params
          layer.push(arguments);
        };
        addLoader(`${ga4LoaderUrl}?id=${encodeURIComponent(ga4Id)}`);
        window.gtag('js', new Date());
        window.gtag('config', ga4Id, { send_page_view: false });
        loaded.ga4 = true;
      } catch {
        // Analytics never stop the page.
      }
    }
    if (baiduId) {
      try {
        window._hmt = window._hmt ?? [];
        addLoader(`${baiduLoaderUrl}?${encodeURIComponent(baiduId)}`);
        loaded.baidu = true;
      } catch {
        // Analytics never stop the page.
      }
    }
  }

  function trackPageView(path: string): void {
    try {
      if (loaded.ga4 && typeof window.gtag === 'function') {
        window.gtag('event', 'page_view', { page_path: path, page_location: window.location.href });
      }
      if (loaded.baidu && window._hmt) window._hmt.push(['_trackPageview', path]);
    } catch {
      // Analytics never stop the page.
    }
  }

  return { start, trackPageView, loaded: () => ({ ...loaded }) };
}

// Both identifiers are read once, when the page's script is evaluated.
const pageAnalytics = createAnalytics(readAnalyticsIds());

export const startAnalytics = pageAnalytics.start;
export const trackPageView = pageAnalytics.trackPageView;

/** The page icon, a packaged page file shown in the brand and the empty state. */
import iconUrl from '../../packaging/icons/penvale-32.png';

export { iconUrl };
